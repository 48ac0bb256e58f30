// A fixed, detailed picture for the recording benchmark: an animated fold fractal.
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = (2.0 * fragCoord - iResolution.xy) / iResolution.y;
    float t = iTime;
    vec3 col = vec3(0.0);
    for (int i = 0; i < 8; ++i) {
        float fi = float(i);
        uv = abs(uv) / dot(uv, uv) - vec2(0.9 + 0.1 * sin(t * 0.3 + fi), 0.7);
        col += 0.5 + 0.5 * cos(t + fi * 0.4 + vec3(0.0, 2.0, 4.0) + length(uv));
    }
    fragColor = vec4(col / 8.0, 1.0);
}

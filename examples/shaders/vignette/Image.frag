// A post layer: the chain's picture so far comes in on iChannel0 (declared below; the
// keyboard in shader.ron only marks the channel as a 2D one) and leaves with
// darker corners.
//! INPUT 0

float strength = 0.6; //! PARAM

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = fragCoord / iResolution.xy;
    vec3 col = texture(iChannel0, uv).rgb;
    vec2 d = uv - 0.5;
    col *= clamp(1.0 - strength * 2.5 * dot(d, d), 0.0, 1.0);
    fragColor = vec4(col, 1.0);
}

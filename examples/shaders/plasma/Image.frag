// Bands of colour from a few travelling waves; the mouse pulls their centre.

float speed = 1.0; //! PARAM

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = (2.0 * fragCoord - iResolution.xy) / iResolution.y;
    vec2 centre = iMouse.z > 0.0 ? (2.0 * iMouse.xy - iResolution.xy) / iResolution.y : vec2(0.0);
    float t = iTime * speed;
    float v = sin(uv.x * 3.0 + t);
    v += sin((uv.y * 2.0 + t) * 1.3);
    v += sin(length(uv - centre) * 6.0 - t * 2.0);
    v += sin(length(uv + vec2(sin(t * 0.7), cos(t * 0.5))) * 4.0);
    vec3 col = 0.5 + 0.5 * cos(v * 1.6 + vec3(0.0, 2.1, 4.2));
    fragColor = vec4(col, 1.0);
}

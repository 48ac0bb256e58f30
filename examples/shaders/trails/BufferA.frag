// Last frame, a little darker, with a new dot on top: the trail fades behind it.

float fade = 0.96; //! PARAM

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = fragCoord / iResolution.xy;
    vec3 previous = iFrame == 0 ? vec3(0.0) : texture(iChannel0, uv).rgb;
    vec2 p = (2.0 * fragCoord - iResolution.xy) / iResolution.y;
    vec2 dot_pos = 0.6 * vec2(cos(iTime * 1.7), sin(iTime * 2.3));
    float glow = 0.012 / (dot(p - dot_pos, p - dot_pos) + 0.002);
    vec3 tint = 0.5 + 0.5 * cos(iTime + vec3(0.0, 2.0, 4.0));
    fragColor = vec4(previous * fade + glow * tint * 0.08, 1.0);
}

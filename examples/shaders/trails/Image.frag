// Shows the trail buffer with a gentle tone curve.

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec3 col = texture(iChannel0, fragCoord / iResolution.xy).rgb;
    col = col / (1.0 + col);
    fragColor = vec4(pow(col, vec3(0.8)), 1.0);
}

// An audio-reactive post layer: the chain's picture so far comes in on iChannel0
// (declared below; the keyboard in shader.ron only marks the channel as a 2D one), the
// sound on iChannel1 (row 0 the spectrum, row 1 the waveform). The lower spectrum rises
// as bars along the bottom, the waveform runs across as a line, and `level` (the project
// feeds it the peak level) makes the picture throb.
//! INPUT 0

float level = 0.0; //! PARAM

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = fragCoord / iResolution.xy;
    vec2 zoomed = 0.5 + (uv - 0.5) * (1.0 - 0.08 * level);
    vec3 col = texture(iChannel0, zoomed).rgb * (0.7 + 0.6 * level);

    const float bars = 48.0;
    float bar = floor(uv.x * bars);
    float mag = texture(iChannel1, vec2((bar + 0.5) / bars * 0.4, 0.25)).r;
    float inside = step(uv.y, 0.05 + 0.4 * mag) * step(0.2, fract(uv.x * bars));
    col = mix(col, mix(vec3(1.0, 0.4, 0.2), vec3(1.0, 0.9, 0.4), mag), 0.85 * inside);

    float wave = texture(iChannel1, vec2(uv.x, 0.75)).r;
    float d = abs(uv.y - (0.65 + 0.5 * (wave - 0.5)));
    col += vec3(0.4, 0.9, 1.0) * smoothstep(3.0 / iResolution.y, 0.0, d);
    fragColor = vec4(col, 1.0);
}

#version 430

#line 1 0
#define HW_PERFORMANCE 1
uniform vec3  iResolution;
uniform float iTime;
uniform vec4  iMouse;
uniform vec4  iDate;
uniform float iSampleRate;
uniform int   iFrame;
uniform float iTimeDelta;
uniform float iFrameRate;
uniform float iChannelTime[4];
uniform vec3  iChannelResolution0;
uniform vec3  iChannelResolution1;
uniform vec3  iChannelResolution2;
uniform vec3  iChannelResolution3;
vec3 iChannelResolution[4];
uniform sampler2D iChannel0;
uniform sampler2D iChannel1;
uniform sampler2D iChannel2;
uniform sampler2D iChannel3;
void mainImage(out vec4 c, in vec2 f);



#line 1 1
float sat(float x) { return clamp(x, 0., 1.); }
#line 1 2
void mainCubemap(out vec4 c, in vec2 f, in vec3 ro, in vec3 rd) { c = vec4(rd, 1.); }
#line 1 3




uniform vec4 unViewport;
// uniform vec3 unCorners[5];
// uniform mat4 corners;
uniform vec3 unCorners0;
uniform vec3 unCorners1;
uniform vec3 unCorners2;
uniform vec3 unCorners3;

// in vec3 unCorners[5];
out vec4 outColor;

void main() {
    iChannelResolution = vec3[](iChannelResolution0, iChannelResolution1, iChannelResolution2, iChannelResolution3);
    // vec3 ro = unCorners[4];
    vec3 ro = vec3(0.);
    vec2 rel_coord = gl_FragCoord.xy - unViewport.xy;
    vec2 uv = rel_coord / unViewport.zw;
    vec3 rd = normalize(
        /*mix(mix(unCorners[0], unCorners[1], uv.x),
        mix(unCorners[3], unCorners[2], uv.x), uv.y) - ro*/
        /*mix(mix(corners[0].xyz, corners[1].xyz, uv.x),
        mix(corners[3].xyz, corners[2].xyz, uv.x), uv.y) - ro*/
        mix(mix(unCorners0, unCorners1, uv.x),
        mix(unCorners3, unCorners2, uv.x), uv.y) - ro
    );
    vec4 color = vec4(0., 0., 0., 1.);
    mainCubemap(color, rel_coord, ro, rd);
    
    outColor = color;
}

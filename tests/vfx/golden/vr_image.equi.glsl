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
uniform struct {
  sampler2D sampler;
  vec3 size;
  float time;
  int loaded;
}iCh0;
uniform sampler2D iChannel1;
uniform struct {
  sampler2D sampler;
  vec3 size;
  float time;
  int loaded;
}iCh1;
uniform sampler2D iChannel2;
uniform struct {
  sampler2D sampler;
  vec3 size;
  float time;
  int loaded;
}iCh2;
uniform sampler2D iChannel3;
uniform struct {
  sampler2D sampler;
  vec3 size;
  float time;
  int loaded;
}iCh3;
void mainImage(out vec4 c, in vec2 f);



#line 1 1
#line 1 2
void mainImage(out vec4 c, in vec2 f) { c = vec4(1.); }
void mainVR(out vec4 c, in vec2 f, in vec3 ro, in vec3 rd) { c = vec4(rd, 0.5); }
#line 1 3




uniform int uRenderMode; // 0: first-person, 1: equi
uniform int uStereoMode;
uniform float uFovRad;
// uniform float uAspectRatio;
uniform float uHalfIpd;
//uniform mat4 uView;
uniform vec3 uView0;
uniform vec3 uView1;
uniform vec3 uView2;

vec3 _calcFragRayDir(vec2 fragCoord) {
    mat3 view = mat3(uView0, uView1, uView2);
    if (uRenderMode == 1) {
        const float _PI = 3.1415926535897932384626433832795;
        const float _HALF_PI = 0.5 * _PI;
        vec2 uv = fragCoord.xy / iResolution.xy;
        vec2 lonlat = vec2(uv.x, uv.y * 2. - 1.);
        vec2 thetaphi = lonlat * vec2(-_PI * 2., _HALF_PI);
        float theta = thetaphi.x;
        float phi = thetaphi.y;
        return vec3(cos(phi) * sin(theta), sin(phi), cos(phi) * cos(theta)) * view;
    }
    // The camera looks along negative z.
    vec2 p = (2. * fragCoord.xy - iResolution.xy) / iResolution.y;
    float cam_z = -1. / tan(uFovRad * 0.5);
    return normalize(vec3(p, cam_z)) * view;
}

// e, the eye offset, points to the left eye.
void _mainImageEqui(out vec4 fragColor, vec2 fragCoord) {
    switch (uStereoMode) {
    case 0: {
        mainVR(fragColor, fragCoord, vec3(0), _calcFragRayDir(fragCoord));
        break;
    }
    case 1: {
        // top-bottom: the lower half shows the right eye
        float halfHeight = iResolution.y / 2.;
        bool firstHalf = fragCoord.y < halfHeight;
        fragCoord.y = (fragCoord.y - (firstHalf ? 0. : halfHeight)) * 2.;
        vec3 dir = _calcFragRayDir(fragCoord);
        vec3 e = normalize(cross(vec3(0., 1., 0.), dir)) * uHalfIpd;
        mainVR(fragColor, fragCoord, e * (firstHalf ? -1. : 1.), dir);
        break;
    }
    case 2: {
        // left-right: the left half shows the left eye
        float halfWidth = iResolution.x / 2.;
        bool firstHalf = fragCoord.x < halfWidth;
        fragCoord.x = (fragCoord.x - (firstHalf ? 0. : halfWidth)) * 2.;
        vec3 dir = _calcFragRayDir(fragCoord);
        vec3 e = normalize(cross(vec3(0., 1., 0.), dir)) * uHalfIpd;
        mainVR(fragColor, fragCoord, e * (firstHalf ? 1. : -1.), dir);
        break;
    }
    case 3: {
        // right-left
        float halfWidth = iResolution.x / 2.;
        bool firstHalf = fragCoord.x < halfWidth;
        fragCoord.x = (fragCoord.x - (firstHalf ? 0. : halfWidth)) * 2.;
        vec3 dir = _calcFragRayDir(fragCoord);
        vec3 e = normalize(cross(vec3(0., 1., 0.), dir)) * uHalfIpd;
        mainVR(fragColor, fragCoord, e * (firstHalf ? -1. : 1.), dir);
        break;
    }
    case 4: {
        // anaglyph: red from the left eye, the rest from the right
        vec3 dir = _calcFragRayDir(fragCoord);
        vec3 e = normalize(cross(vec3(0., 1., 0.), dir)) * uHalfIpd;
        vec4 left;
        vec4 right;
        mainVR(left, fragCoord, e, dir);
        mainVR(right, fragCoord, -e, dir);
        fragColor = vec4(left.r, right.gba);
        break;
    }
    }
}

out vec4 outColor;

void main() {
    iChannelResolution = vec3[](iChannelResolution0, iChannelResolution1, iChannelResolution2, iChannelResolution3);
    vec4 color = vec4(0., 0., 0., 1.);
    _mainImageEqui(color, gl_FragCoord.xy);
    
    outColor = color;
}
					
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




out vec4 outColor;

void main() {
    iChannelResolution = vec3[](iChannelResolution0, iChannelResolution1, iChannelResolution2, iChannelResolution3);
    vec4 color = vec4(0., 0., 0., 1.);
    mainImage(color, gl_FragCoord.xy);
    
    outColor = color;
}
					
/*
 * Builds programs from GLSL sources or SPIR-V modules and sets their uniforms. After a successful
 * link, load_uniforms lists every default-block uniform that has a location into a map by location
 * and, where it has a name, into one by name. set, set_at and apply look uniforms up in these maps
 * rather than asking GL. Values go straight to the program through glProgramUniform, so the
 * program need not be in use. apply gathers textures and has bind_textures bind them to
 * consecutive units afterwards, pointing each other sampler at a unit of its own.
 */
#include "src/platform/gl/program.hpp"

#include <set>

namespace lum::platform::gl {

std::string ProgramError::describe() const {
  switch (kind) {
    case Kind::VertexCompile: return "vertex shader compilation failed: " + log;
    case Kind::FragmentCompile: return "fragment shader compilation failed: " + log;
    case Kind::Link: return "program linking failed: " + log;
    case Kind::Unsupported: return log;
  }
  return log;
}

namespace {

std::string program_log(GLuint program) {
  GLint len = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &len);
  // The reported length counts the terminating NUL, which is trimmed below; a length of 0 gives an
  // empty log.
  std::string log(static_cast<size_t>(len > 0 ? len : 0), '\0');
  if (len > 0) glGetProgramInfoLog(program, len, nullptr, log.data());
  while (!log.empty() && log.back() == '\0') log.pop_back();
  return log;
}

bool is_sampler(GLenum type) {
  return type == GL_SAMPLER_2D || type == GL_SAMPLER_CUBE || type == GL_SAMPLER_3D;
}

bool sampler_matches(GLenum type, TextureKind kind) {
  switch (kind) {
    case TextureKind::Tex2D: return type == GL_SAMPLER_2D;
    case TextureKind::Cube: return type == GL_SAMPLER_CUBE;
    case TextureKind::Tex3D: return type == GL_SAMPLER_3D;
  }
  return false;
}

}  // namespace

ProgramResult<Program> Program::link(const Shader& vertex, const Shader& fragment, bool outputs_srgb) {
  // Held in a Handle from the start, so a failed link deletes the program on return.
  Handle<delete_program> h(glCreateProgram());
  glAttachShader(h.id(), vertex.id());
  glAttachShader(h.id(), fragment.id());
  glLinkProgram(h.id());
  // Detached once linked, so this program no longer holds on to the shaders when they are deleted.
  glDetachShader(h.id(), vertex.id());
  glDetachShader(h.id(), fragment.id());
  GLint ok = GL_FALSE;
  glGetProgramiv(h.id(), GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) return std::unexpected(ProgramError{ProgramError::Kind::Link, program_log(h.id())});
  Program p;
  p.handle_ = std::move(h);
  p.outputs_srgb_ = outputs_srgb;
  p.load_uniforms();
  return p;
}

ProgramResult<Program> Program::from_glsl(std::string_view vertex_source, std::string_view fragment_source,
                                          bool outputs_srgb) {
  auto vs = Shader::compile(ShaderStage::Vertex, vertex_source);
  if (!vs) return std::unexpected(ProgramError{ProgramError::Kind::VertexCompile, std::move(vs).error()});
  auto fs = Shader::compile(ShaderStage::Fragment, fragment_source);
  if (!fs) return std::unexpected(ProgramError{ProgramError::Kind::FragmentCompile, std::move(fs).error()});
  return link(*vs, *fs, outputs_srgb);
}

ProgramResult<Program> Program::from_spirv(std::span<const uint32_t> vertex_module, const std::string& vertex_entry,
                                           std::span<const uint32_t> fragment_module,
                                           const std::string& fragment_entry, bool outputs_srgb) {
  // Checked before either module is specialized, so an unsupported context reports one Unsupported
  // error rather than a stage failure.
  if (!spirv_supported())
    return std::unexpected(
        ProgramError{ProgramError::Kind::Unsupported, "OpenGL implementation doesn't support SPIR-V shaders"});
  auto vs = Shader::specialize(ShaderStage::Vertex, vertex_module, vertex_entry);
  if (!vs) return std::unexpected(ProgramError{ProgramError::Kind::VertexCompile, std::move(vs).error()});
  auto fs = Shader::specialize(ShaderStage::Fragment, fragment_module, fragment_entry);
  if (!fs) return std::unexpected(ProgramError{ProgramError::Kind::FragmentCompile, std::move(fs).error()});
  return link(*vs, *fs, outputs_srgb);
}

void Program::load_uniforms() {
  GLint count = 0;
  glGetProgramInterfaceiv(id(), GL_UNIFORM, GL_ACTIVE_RESOURCES, &count);
  const GLenum props[] = {GL_NAME_LENGTH, GL_TYPE, GL_LOCATION, GL_ARRAY_SIZE, GL_BLOCK_INDEX};
  for (GLint i = 0; i < count; ++i) {
    GLint v[5] = {};
    glGetProgramResourceiv(id(), GL_UNIFORM, static_cast<GLuint>(i), 5, props, 5, nullptr, v);
    // v holds name length, type, location, array size and block index in that order. A block index
    // other than -1 marks a block member, and a negative location a uniform that cannot be set
    // this way.
    if (v[4] != -1 || v[2] < 0) continue;  // block members have no location
    const UniformInfo info{v[2], static_cast<GLenum>(v[1]), v[3]};
    by_location_[info.location] = info;
    if (v[0] <= 1) continue;  // no name (SPIR-V without names)
    // The length includes the terminating NUL: "weights[0]" reports 11, so the buffer holds the
    // name plus one NUL that is trimmed below.
    std::string name(static_cast<size_t>(v[0]), '\0');
    glGetProgramResourceName(id(), GL_UNIFORM, static_cast<GLuint>(i), v[0], nullptr, name.data());
    while (!name.empty() && name.back() == '\0') name.pop_back();
    // Arrays are reported as "x[0]"; both spellings find them.
    if (name.size() > 3 && name.ends_with("[0]")) by_name_.emplace(name.substr(0, name.size() - 3), info);
    // emplace leaves an existing entry in place, so when two uniforms give the same key the first
    // one listed keeps it.
    by_name_.emplace(std::move(name), info);
  }
}

const UniformInfo* Program::uniform(std::string_view name) const {
  const auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : &it->second;
}

const UniformInfo* Program::uniform_at(GLint location) const {
  const auto it = by_location_.find(location);
  return it == by_location_.end() ? nullptr : &it->second;
}

// Adds names for uniforms known only by location, such as SPIR-V without names. insert_or_assign
// replaces any entry already under that name, and unknown locations are skipped.
void Program::name_uniforms(std::span<const std::pair<std::string, GLint>> names) {
  for (const auto& [name, location] : names)
    if (const UniformInfo* info = uniform_at(location)) by_name_.insert_or_assign(name, *info);
}

Status Program::set_value(std::string_view what, const UniformInfo& u, const UniformValue& value) const {
  const GLuint p = id();
  const GLint loc = u.location;
  const auto mismatch = [&]() {
    return failf("uniform `{}` is declared as {}, given {}", what, glsl_type_name(u.type), value_type_name(value));
  };
  // Each alternative must match the declared GL type exactly; a bool goes to a GL_BOOL uniform as
  // 1 or 0 through the integer setter.
  if (const float* f = std::get_if<float>(&value)) {
    if (u.type != GL_FLOAT) return mismatch();
    glProgramUniform1f(p, loc, *f);
  } else if (const int* i = std::get_if<int>(&value)) {
    if (u.type != GL_INT) return mismatch();
    glProgramUniform1i(p, loc, *i);
  } else if (const bool* b = std::get_if<bool>(&value)) {
    if (u.type != GL_BOOL) return mismatch();
    glProgramUniform1i(p, loc, *b ? 1 : 0);
  } else if (const Vec2* v2 = std::get_if<Vec2>(&value)) {
    if (u.type != GL_FLOAT_VEC2) return mismatch();
    glProgramUniform2fv(p, loc, 1, v2->data());
  } else if (const Vec3* v3 = std::get_if<Vec3>(&value)) {
    if (u.type != GL_FLOAT_VEC3) return mismatch();
    glProgramUniform3fv(p, loc, 1, v3->data());
  } else if (const Vec4* v4 = std::get_if<Vec4>(&value)) {
    if (u.type != GL_FLOAT_VEC4) return mismatch();
    glProgramUniform4fv(p, loc, 1, v4->data());
  } else if (const FloatArray* a = std::get_if<FloatArray>(&value)) {
    // An array fills from element 0 and may be shorter than declared: for float w[4], 1 to 4
    // floats are accepted and 0 or 5 fail.
    if (u.type != GL_FLOAT || a->values.empty() || a->values.size() > static_cast<size_t>(u.array_size))
      return failf("uniform `{}` is declared as {}[{}], given {} floats", what, glsl_type_name(u.type), u.array_size,
                   a->values.size());
    glProgramUniform1fv(p, loc, static_cast<GLsizei>(a->values.size()), a->values.data());
  } else {
    // A TextureRef lands here, since textures are bound only through apply.
    return failf("texture for uniform `{}` set outside a uniform list", what);
  }
  return {};
}

Status Program::set(std::string_view name, const UniformValue& value) const {
  const UniformInfo* u = uniform(name);
  // An unknown name is not an error, so a uniform the linker dropped as unused is simply skipped.
  if (u == nullptr) return {};
  return set_value(name, *u, value);
}

Status Program::set_at(GLint location, const UniformValue& value) const {
  const UniformInfo* u = uniform_at(location);
  if (u == nullptr) return {};
  return set_value(fmt::format("location {}", location), *u, value);
}

Status Program::bind_textures(std::span<const std::pair<const UniformInfo*, TextureRef>> textures,
                              std::span<const std::string_view> names) const {
  // Listed textures take units 0, 1, ... in order, and the remaining samplers follow. With two
  // textures and an unlisted sampler array of size 2, the textures use units 0 and 1, and the
  // array's elements at location and location + 1 use units 2 and 3.
  GLint unit = 0;
  std::set<GLint> bound;
  for (size_t i = 0; i < textures.size(); ++i) {
    const auto& [u, ref] = textures[i];
    // Checked per texture just before it is bound, so a failure leaves the earlier units already
    // bound.
    if (ref.texture == nullptr || !ref.texture->created())
      return failf("no texture for uniform `{}`", names[i]);
    if (!sampler_matches(u->type, ref.texture->kind()))
      return failf("uniform `{}` is declared as {}, given another kind of texture", names[i],
                   glsl_type_name(u->type));
    ref.texture->bind_unit(static_cast<GLuint>(unit));
    // Binding sampler 0 when no sampler object is given lets the texture's own parameters apply.
    glBindSampler(static_cast<GLuint>(unit), ref.sampler != nullptr ? ref.sampler->id() : 0);
    glProgramUniform1i(id(), u->location, unit);
    bound.insert(u->location);
    ++unit;
  }
  for (const auto& [location, u] : by_location_) {
    // Each sampler not given a texture gets a unit of its own that has gone through
    // clear_texture_unit with sampler 0. That way it does not keep reading a unit left bound by an
    // earlier draw.
    if (!is_sampler(u.type) || bound.contains(location)) continue;
    for (GLint k = 0; k < u.array_size; ++k) {
      clear_texture_unit(static_cast<GLuint>(unit));
      glBindSampler(static_cast<GLuint>(unit), 0);
      glProgramUniform1i(id(), location + k, unit);
      ++unit;
    }
  }
  return {};
}

Status Program::apply(std::span<const NamedUniform> uniforms) const {
  std::vector<std::pair<const UniformInfo*, TextureRef>> textures;
  std::vector<std::string_view> names;
  // Plain values are set as they are met; a value error returns at once, leaving the values before
  // it already set.
  for (const auto& [name, value] : uniforms) {
    const UniformInfo* u = uniform(name);
    if (u == nullptr) continue;
    if (const TextureRef* t = std::get_if<TextureRef>(&value)) {
      if (!is_sampler(u->type))
        return failf("uniform `{}` is declared as {}, given a texture", name, glsl_type_name(u->type));
      textures.emplace_back(u, *t);
      names.push_back(name);
    } else {
      LUM_TRY(set_value(name, *u, value));
    }
  }
  // Called even with no textures, so unlisted samplers are reset on every apply.
  return bind_textures(textures, names);
}

Status Program::apply(std::span<const LocatedUniform> uniforms) const {
  std::vector<std::pair<const UniformInfo*, TextureRef>> textures;
  std::vector<std::string> labels;
  for (const auto& [location, value] : uniforms) {
    const UniformInfo* u = uniform_at(location);
    if (u == nullptr) continue;
    const std::string label = fmt::format("location {}", location);
    if (const TextureRef* t = std::get_if<TextureRef>(&value)) {
      if (!is_sampler(u->type))
        return failf("uniform `{}` is declared as {}, given a texture", label, glsl_type_name(u->type));
      textures.emplace_back(u, *t);
      labels.push_back(label);
    } else {
      LUM_TRY(set_value(label, *u, value));
    }
  }
  // Views are taken only after labels has stopped growing, since a push_back could move the
  // strings and leave earlier views dangling.
  std::vector<std::string_view> names(labels.begin(), labels.end());
  return bind_textures(textures, names);
}

void Program::use() const { glUseProgram(id()); }

}  // namespace lum::platform::gl

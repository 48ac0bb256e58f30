/*
 * Implements a scoped bind. The constructor reads the current binding through the kind's query
 * enum, then binds the object, and the destructor binds the saved name back. The factories pair
 * each kind with its target and query. Nested edits restore in reverse order of construction as
 * their scopes end.
 */
#include "src/platform/gl/edit_binding.hpp"

namespace lum::platform::gl {

GLenum texture_target(TextureKind kind) {
  switch (kind) {
    case TextureKind::Tex2D: return GL_TEXTURE_2D;
    case TextureKind::Cube: return GL_TEXTURE_CUBE_MAP;
    case TextureKind::Tex3D: return GL_TEXTURE_3D;
  }
  return GL_TEXTURE_2D;
}

EditBinding EditBinding::texture(TextureKind kind, GLuint id) {
  GLenum query = GL_TEXTURE_BINDING_2D;
  if (kind == TextureKind::Cube) query = GL_TEXTURE_BINDING_CUBE_MAP;
  if (kind == TextureKind::Tex3D) query = GL_TEXTURE_BINDING_3D;
  return EditBinding(What::Texture, texture_target(kind), query, id);
}

EditBinding EditBinding::buffer(GLuint id) {
  return EditBinding(What::Buffer, GL_COPY_WRITE_BUFFER, GL_COPY_WRITE_BUFFER_BINDING, id);
}

EditBinding EditBinding::framebuffer(GLenum target, GLuint id) {
  return EditBinding(What::Framebuffer, target,
                     target == GL_READ_FRAMEBUFFER ? GL_READ_FRAMEBUFFER_BINDING : GL_DRAW_FRAMEBUFFER_BINDING, id);
}

EditBinding EditBinding::vertex_array(GLuint id) {
  // Vertex arrays have one binding point, so the target is 0 and bind ignores it.
  return EditBinding(What::VertexArray, 0, GL_VERTEX_ARRAY_BINDING, id);
}

EditBinding::EditBinding(What what, GLenum target, GLenum binding_query, GLuint id) : what_(what), target_(target) {
  GLint previous = 0;
  // Read before binding, so the destructor can put back whatever was bound, including 0.
  glGetIntegerv(binding_query, &previous);
  previous_ = static_cast<GLuint>(previous);
  bind(what_, target_, id);
}

EditBinding::~EditBinding() { bind(what_, target_, previous_); }

void EditBinding::bind(What what, GLenum target, GLuint id) {
  switch (what) {
    case What::Texture: glBindTexture(target, id); break;
    case What::Buffer: glBindBuffer(target, id); break;
    case What::Framebuffer: glBindFramebuffer(target, id); break;
    case What::VertexArray: glBindVertexArray(id); break;
  }
}

}  // namespace lum::platform::gl

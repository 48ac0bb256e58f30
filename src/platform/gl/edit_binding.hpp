#pragma once
// Editing an object through a binding, for contexts without direct state access. The
// object is bound to a target for the scope of the edit and the previous binding is put
// back after it, so no binding the renderer set up changes under it.
#include <epoxy/gl.h>

#include "src/platform/gl/texture.hpp"

namespace lum::platform::gl {

class EditBinding {
 public:
  // On the active texture unit, to the kind's target.
  static EditBinding texture(TextureKind kind, GLuint id);
  // To GL_COPY_WRITE_BUFFER, which no draw or read-back reads from: binding an index
  // buffer instead would change the bound vertex array.
  static EditBinding buffer(GLuint id);
  // To GL_READ_FRAMEBUFFER or GL_DRAW_FRAMEBUFFER.
  static EditBinding framebuffer(GLenum target, GLuint id);
  static EditBinding vertex_array(GLuint id);

  EditBinding(const EditBinding&) = delete;
  EditBinding& operator=(const EditBinding&) = delete;
  ~EditBinding();

  GLenum target() const { return target_; }

 private:
  enum class What { Texture, Buffer, Framebuffer, VertexArray };
  EditBinding(What what, GLenum target, GLenum binding_query, GLuint id);
  static void bind(What what, GLenum target, GLuint id);
  What what_;
  GLenum target_;
  GLuint previous_ = 0;
};

// The binding target of a texture kind (GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_3D).
GLenum texture_target(TextureKind kind);

}  // namespace lum::platform::gl

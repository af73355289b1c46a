#pragma once
// A headless OpenGL ES 3 context on EGL's surfaceless platform (Mesa), or on the default display when
// that platform is missing. Private to the GL back end; no EGL types leak out.
#include <memory>
#include <string>

namespace engine::gl {

class EglContext {
public:
    // Null with `error` set when no EGL display or GLES 3 context can be had.
    static std::unique_ptr<EglContext> Create(std::string& error);
    ~EglContext();
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;

    bool MakeCurrent();

private:
    EglContext() = default;
    void* display_ = nullptr;
    void* context_ = nullptr;
};

}  // namespace engine::gl

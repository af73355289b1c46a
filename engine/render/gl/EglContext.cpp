/*
 * Opens an EGL display and makes an OpenGL ES 3 context on it that has no window surface. Create
 * runs the steps in order, display, API, configuration, context, and returns only a context that
 * is already current. MakeCurrent puts it back after another context was used on the thread, and
 * the destructor releases it.
 */
#include "engine/render/gl/EglContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

namespace engine::gl {

namespace {

EGLDisplay OpenDisplay() {
    // Asking without a display lists the client extensions, which can be read before any display
    // is initialised. The answer is null where EGL lacks that query, hence the test below.
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (extensions && getPlatformDisplay && std::strstr(extensions, "EGL_MESA_platform_surfaceless")) {
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display != EGL_NO_DISPLAY) {
            if (eglInitialize(display, nullptr, nullptr)) return display;
        }
    }
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) return display;
    return EGL_NO_DISPLAY;
}

}  // namespace

std::unique_ptr<EglContext> EglContext::Create(std::string& error) {
    EGLDisplay display = OpenDisplay();
    if (display == EGL_NO_DISPLAY) {
        error = "no EGL display";
        return nullptr;
    }
    // eglCreateContext makes a context for the API bound at that moment, so this must come first.
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        error = "EGL cannot bind OpenGL ES";
        eglTerminate(display);
        return nullptr;
    }
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    eglChooseConfig(display, configAttributes, &config, 1, &count);
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    // Rendering goes to framebuffer objects only, so a context without a configuration does when the
    // driver offers no configuration.
    EGLContext context =
        eglCreateContext(display, count > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        // The error code is read before eglTerminate, which would replace it with its own result.
        error = "no OpenGL ES 3 context (EGL error " + std::to_string(eglGetError()) + ")";
        eglTerminate(display);
        return nullptr;
    }
    auto out = std::unique_ptr<EglContext>(new EglContext());
    out->display_ = display;
    out->context_ = context;
    // `out` already owns the context, so a failure here destroys it through the destructor.
    if (!out->MakeCurrent()) {
        error = "the OpenGL ES 3 context cannot be made current";
        return nullptr;
    }
    return out;
}

EglContext::~EglContext() {
    if (!display_) return;
    // Released first, because EGL puts off destroying a context while it is current.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_) eglDestroyContext(display_, context_);
    // The display is shared by every context of the process (EGL hands out one per platform), so it stays
    // initialised.
}

bool EglContext::MakeCurrent() {
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

}  // namespace engine::gl

/*
 * Acts as an X client over one xcb connection that the Windows object owns. Requests that change a
 * window go out in their checked form and through check(), which waits for the server's verdict
 * and throws on an error. ServerGrab borrows that connection, so the Windows object must outlive
 * it; it uses unchecked requests followed by a round trip.
 */
#include "windows.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace support {

Windows::Windows(const std::string& display) {
  conn_ = xcb_connect(display.c_str(), nullptr);
  // xcb_connect returns a connection object even on failure, and it must still be disconnected;
  // the destructor does not run for a constructor that throws.
  if (xcb_connection_has_error(conn_)) {
    xcb_disconnect(conn_);
    throw std::runtime_error("cannot connect to X display " + display);
  }
  root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
}

Windows::~Windows() { xcb_disconnect(conn_); }

void Windows::check(xcb_void_cookie_t cookie, const char* what) {
  // Null means success. The error is malloc'ed by xcb, so its code is copied out and it is freed
  // before the throw.
  if (xcb_generic_error_t* error = xcb_request_check(conn_, cookie)) {
    int code = error->error_code;
    free(error);
    throw std::runtime_error(std::string(what) + ": X error " + std::to_string(code));
  }
}

xcb_window_t Windows::create(xcb_window_t parent, Geometry g, bool overrideRedirect) {
  xcb_window_t window = xcb_generate_id(conn_);
  uint32_t values[] = {overrideRedirect ? 1u : 0u};
  check(xcb_create_window_checked(conn_, XCB_COPY_FROM_PARENT, window, parent, g.x, g.y, g.width,
                                  g.height, g.border, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                                  XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values),
        "CreateWindow");
  return window;
}

void Windows::map(xcb_window_t window) {
  check(xcb_map_window_checked(conn_, window), "MapWindow");
}

void Windows::raise(xcb_window_t window) {
  uint32_t values[] = {XCB_STACK_MODE_ABOVE};
  check(xcb_configure_window_checked(conn_, window, XCB_CONFIG_WINDOW_STACK_MODE, values),
        "ConfigureWindow");
}

void Windows::name(xcb_window_t window, const std::string& type, const std::string& bytes,
                   uint8_t format) {
  // The length counts units of `format` bits, not bytes: 8 bytes at format 32 are 8 / 4 = 2 units.
  check(xcb_change_property_checked(
            conn_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, atom(type.c_str()), format,
            static_cast<uint32_t>(bytes.size() / (format / 8)), bytes.data()),
        "ChangeProperty WM_NAME");
  // Programs that prefer _NET_WM_NAME would otherwise go on showing the old name. Deleting a
  // property that is absent is no error.
  check(xcb_delete_property_checked(conn_, window, atom("_NET_WM_NAME")),
        "DeleteProperty _NET_WM_NAME");
}

xcb_atom_t Windows::atom(const char* name) const {
  auto reply = xcb_intern_atom_reply(
      conn_, xcb_intern_atom(conn_, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
  if (!reply) throw std::runtime_error(std::string("InternAtom ") + name);
  xcb_atom_t id = reply->atom;
  free(reply);
  return id;
}

void Windows::destroy(xcb_window_t window) {
  check(xcb_destroy_window_checked(conn_, window), "DestroyWindow");
}

namespace {

// A round trip: every request sent before it has been carried out when it returns.
void sync(xcb_connection_t* conn) {
  free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
}

}  // namespace

ServerGrab::ServerGrab(const Windows& windows) : conn_(windows.connection()) {
  // xcb only queues the request; without the sync the grab might not have reached the server yet.
  // Requests on this same connection are still served during the grab.
  xcb_grab_server(conn_);
  sync(conn_);
}

void ServerGrab::release() {
  // The destructor calls this again after an explicit release(), and then nothing is sent.
  if (!held_) return;
  held_ = false;
  xcb_ungrab_server(conn_);
  sync(conn_);
}

std::string hexId(uint32_t id) {
  // Two characters for "0x", eight digits and the terminating NUL: 0x2a gives "0x0000002a".
  char text[11];
  snprintf(text, sizeof text, "0x%08x", id);
  return text;
}

}  // namespace support

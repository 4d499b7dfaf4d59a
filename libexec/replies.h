// What the package's two libxcb helpers (quelt-windows, quelt-place) share: a reply held until it
// is freed, their atoms interned in one round, and a property's value read as 32-bit numbers.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// Owns one reply of the library, which is released with free.
struct free_reply {
  void operator()(void* p) const { free(p); }
};
template <class T>
using reply = std::unique_ptr<T, free_reply>;

// Interned only if they exist: a name the server has never heard of is on no window (its atom is
// XCB_ATOM_NONE), and a helper's run changes nothing on the server.
inline void intern_atoms(xcb_connection_t* conn, const char* const* names, xcb_atom_t* atoms,
                         int count) {
  std::vector<xcb_intern_atom_cookie_t> cookies;
  cookies.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; i++)
    cookies.push_back(xcb_intern_atom(conn, 1, static_cast<uint16_t>(strlen(names[i])), names[i]));
  for (int i = 0; i < count; i++) {
    reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(conn, cookies[static_cast<size_t>(i)], nullptr));
    atoms[i] = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  }
}

// The property's value as 32-bit numbers (ids, states, lengths); empty where it is unset, of
// another format, or was not asked for (a cookie of sequence 0). *set, where given, says whether
// it was set with format 32.
inline std::vector<uint32_t> values_of(xcb_connection_t* conn, xcb_get_property_cookie_t cookie,
                                       bool* set = nullptr) {
  if (set) *set = false;
  if (!cookie.sequence) return {};
  reply<xcb_get_property_reply_t> r(xcb_get_property_reply(conn, cookie, nullptr));
  if (!r || r->type == XCB_ATOM_NONE || r->format != 32) return {};
  if (set) *set = true;
  auto* values = static_cast<uint32_t*>(xcb_get_property_value(r.get()));
  return {values, values + xcb_get_property_value_length(r.get()) / 4};
}

#pragma once

namespace kestrova {

// Registers the pictures compiled into the program (its icon, the help
// window's banner). The static library that holds them is linked in only for
// what refers to it, so they are registered by this call, once, before a
// window shows them; further calls do nothing.
void RegisterPictures();

}  // namespace kestrova

#pragma once

namespace kestrova {

// On Windows the program is a window program, which gets no console of its
// own: started from cmd or PowerShell, what it prints would go nowhere. This
// attaches standard output and error to the console of the process that
// started it, where it has one and they are not redirected elsewhere, and
// has the UTF-8 printed there shown as the text it is, whatever the
// console's code page. Elsewhere it does nothing.
void UseParentConsole();

}  // namespace kestrova

// The library's default terminate handler, without its demangler.
//
// GCC's library installs __gnu_cxx::__verbose_terminate_handler as the
// handler std::terminate calls until the program sets its own: it writes
// the uncaught exception's type, demangled, to standard error and then
// aborts.  Its demangler alone is 45 KiB, a tenth of the executable.  This
// program has no standard error to write to (it is a window program), and
// the controller replaces the handler with its own (the torque off) as the
// first step of its start-up; before that, aborting is all the default one
// does that anybody could see.  A definition here takes the library's
// place at the link, and its demangler stays out of the executable.
//
// Only NGauge.exe links this file: the test programs keep the library's
// handler and its message.
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
    std::abort();
}

} // namespace __gnu_cxx

// The library is built without exceptions, so Boost leaves the reaction to its failures to us: it
// calls these where it would throw (for example when the control block of a shared_ptr cannot be
// allocated). There is no way to go on: the failure is logged and the process stops.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <boost/throw_exception.hpp>

#include "talvek/os/Printer.h"

namespace boost {

void throw_exception(const std::exception& e)
{
    char line[256];
    std::snprintf(line, sizeof(line), "Boost failure without exceptions: %s", e.what());
    talvek::os::Printer::print(line);
    std::abort();
}

void throw_exception(const std::exception& e, const boost::source_location&)
{
    throw_exception(e);
}

}  // namespace boost

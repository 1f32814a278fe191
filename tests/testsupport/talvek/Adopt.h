// Takes over the reference an engine factory or `new` hands out, so that a test never drops by
// hand: the pointer releases it when the test is done with the object, also when an assertion
// ends the test early.
#pragma once

#include <type_traits>

#include <boost/intrusive_ptr.hpp>

#include "talvek/IReferenceCounted.h"

namespace testsupport {

template <class T> boost::intrusive_ptr<T> adopt(T* created)
{
    static_assert(std::is_base_of<talvek::IReferenceCounted, T>::value,
                  "adopt takes over the first reference of reference-counted engine objects");
    return boost::intrusive_ptr<T>(created, false);
}

}  // namespace testsupport

// A GUI environment: offered the input events the device's receiver does not take. This engine
// never makes one (the factory returns none); the device only passes events and its receiver on.
#pragma once

#include "talvek/IReferenceCounted.h"

namespace talvek {

class IEventReceiver;
struct SEvent;

namespace gui {

class IGUIEnvironment : public IReferenceCounted {
public:
    virtual bool postEventFromUser(const SEvent& event) = 0;
    virtual void setUserEventReceiver(IEventReceiver* receiver) = 0;
};

}  // namespace gui
}  // namespace talvek

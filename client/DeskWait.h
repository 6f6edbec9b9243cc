#pragma once

#include "platform/socket/CallWait.h"

namespace folio::client {

// How the desk waits for a slow call: the busy cursor over every window, and
// the windows repainted as they need, while the user's input waits until
// the call is over (nothing the user does starts another call meanwhile).
class DeskWait : public socket::CallWait {
public:
    void begin() override;
    void idle() override;
    void end() override;
};

} // namespace folio::client

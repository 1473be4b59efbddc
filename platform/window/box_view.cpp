#include "platform/window/box_view.h"

namespace pf::window {

int run_message_box(const MessageBoxCall& call) { return default_message_box_answer(call.type); }

}  // namespace pf::window

#pragma once

namespace quillon::link {

// How the unit was last reached; shared by the serial side and the Ethernet connection.
enum class LinkKind { none = -1, serial = 0, ethernet = 1 };

}  // namespace quillon::link

#pragma once

namespace brellion::listen {

// Clears every capability (effective, permitted, inheritable, ambient), then sets no-new-privileges,
// and checks that none is left. 0 when done, else an errno.
int DropPrivileges();

// Asks for SIGTERM when the parent goes; false when it went already.
bool FollowParent(int parentAtStart);

}  // namespace brellion::listen

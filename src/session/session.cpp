// The session's process-wide data.
#include "session/session.h"

Session session;

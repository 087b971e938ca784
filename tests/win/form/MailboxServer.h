// The scripted mailbox server now lives with the other test helpers.
#pragma once

#include "support/MailboxServer.h"

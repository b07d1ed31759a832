#pragma once

#include <functional>

#include "complaints/ui/DlgComplain.h"

namespace tarnwell {

class TPgMessages;
class TQtMessageDialogs;

// "Send an error" of a message page: an error message about each selected message into the
// viewed account's queue (a message that fails is left out), then the queue sent with the
// "Sending error messages" window.
void SendErrorMessages(TPgMessages& page);

// "Send complaint": the complaint dialog for each selected message in turn, with "View details"
// down meanwhile; OK queues the complaint, Cancel leaves the message out. Then the queue is sent
// with the "Sending complaints" window. Without templates it says so and does nothing.
// `lookUpDomain` is the dialog's domain lookup and `help` its "&Help" (none: their buttons stay
// disabled).
void SendComplaints(TPgMessages& page, TQtMessageDialogs& dialogs,
                    const TDomainLookUp& lookUpDomain, const std::function<void()>& help = {});

// What "Send complaint" says when there is no template.
extern const char* const kNoComplaintTemplates;

}  // namespace tarnwell

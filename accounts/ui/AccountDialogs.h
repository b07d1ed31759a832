#pragma once

#include <functional>

class QWidget;

namespace tarnwell {

class TAccount;

// Shows the account properties dialog on `account` modally; true when it ended with OK and
// the account's fields were written (saving them is the caller's). `help` opens a help topic;
// without it there is no help.
bool EditAccount(TAccount& account, QWidget* parent,
                 const std::function<void(int topic)>& help = {});

}  // namespace tarnwell

// The installer's windows and message boxes behind the core's Ui seam.
#pragma once

#include "core/platform.h"

namespace kv::win {

class WinUi final : public Ui {
  public:
    void setStatus(const std::string& text) override;
    void messageBox(const std::string& text, MessageIcon icon) override;
    Error runProgressOperation(const std::string& title, const std::string& firstStatus,
                               const std::string& doneStatus,
                               const std::function<Error()>& operation) override;
    void runChooser(Operations& ops) override;
};

}  // namespace kv::win

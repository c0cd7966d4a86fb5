// The real machine on Linux.
#pragma once

#include "platform/Machine.h"

namespace vorn {

// Placeholder: headless, no line, until the POSIX layer lands.
class PosixMachine : public Machine {
 public:
  int16_t FossilInit(int16_t) override { return 0; }
  void SerialOpen(int16_t, int16_t&, int16_t, int16_t, int32_t, int16_t, int16_t) override {}
  void SerialSetCarrierWatch(int16_t) override {}
  void SerialSend(std::string_view) override {}
  int16_t SerialCharsWaiting() override { return 0; }
  int16_t SerialReadChar() override { return 0; }
  int16_t SerialCarrierLost() override { return 0; }
  void SerialSetDtr(int16_t) override {}
  void SerialFlushInput() override {}
  void FossilPurgeInput(int16_t) override {}
  void FossilPurgeOutput(int16_t) override {}
  void SerialClose() override {}
  int16_t DetectMultitasker() override { return kDos; }
  void GiveUpTimeSlice() override;
  int16_t AltKeyState() override { return -1; }
  int16_t ReadBiosKey() override { return 0; }
  int16_t LocalKeyWaiting() override { return 0; }
  VideoBuffer& Video() override { return video_; }
  void SetConsoleCursor(int16_t, int16_t) override {}
  int16_t VideoAdapterType() override { return 7; }
  int32_t TickCount() override;
  void WaitTicks(int16_t count) override;
  void RunShell() override {}
  void ShowErrorLine(std::string_view line) override;
  void RestoreTerminals() override {}

 private:
  VideoBuffer video_;
};

}  // namespace vorn

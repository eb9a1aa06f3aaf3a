#include "commands/Form1Commands.h"

#include "commands/VersionRecord.h"

namespace commands {

std::string Form1Commands::AboutText() {
  // Joined by CR LF; the boxes of both toolkits show the pair as one line break.
  return std::string(ZELBRIN_PRODUCT_NAME " " ZELBRIN_VERSION_TEXT) + "\r\n" +
         "A viewer that decodes and paints PSD images." + "\r\n" + "\r\n" + ZELBRIN_WEB_ADDRESS;
}

void Form1Commands::mnuOpen_Click() {
  CommonDialog1.DialogTitle = "Select a PSD Image";
  CommonDialog1.Filter = std::string("PSD Images (*.psd)|*.psd") + "|All Files (*.*)|*.*";
  // A cancelled dialog leaves everything as it was: the picture, the menu, no beep.
  if (!CommonDialog1.ShowOpen()) return;
  OpenFile(CommonDialog1.FileName);
}

void Form1Commands::OpenFile(const std::string& fileName) {
  window_.SetOpenEnabled(false);
  window_.Clear();
  target_.BeginDecode();
  decoder_.Decode(fileName, target_);
  // What a larger picture before this one left spare goes back, all but a reserve.
  window_.PersistentImage().GiveBackSpareTiles();
  // What the decoder painted after its last refresh, and the scroll bars for all of it.
  window_.FollowImageExtent();
  window_.Refresh();
  shell_.Beep();
  window_.SetOpenEnabled(true);
}

void Form1Commands::mnuExit_Click() {
  decoder_.CloseFile();
  shell_.EndProgram();
}

void Form1Commands::Form1_Unload() {
  decoder_.CloseFile();
  shell_.EndProgram();
}

void Form1Commands::mnuAbout_Click() {
  shell_.ShowMessage("About Zelbrin", AboutText(), BoxIcon::Information);
}

}  // namespace commands

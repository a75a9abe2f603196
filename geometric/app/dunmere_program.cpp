/*
 * Completes the resource tables with factories for the document and its view, the experiment file
 * binding and the reading help, giving one definition that the program can be started from.
 */
#include "geometric/app/dunmere_program.h"

#include <memory>
#include <optional>
#include <string>

#include "geometric/document/dunmere_doc.h"
#include "geometric/document/dunmere_file.h"
#include "geometric/ui/dialogs.h"
#include "geometric/ui/dunmere_view.h"
#include "geometric/ui/how_to_read.h"

ProgramDefinition DunmereProgram() {
  ProgramDefinition def = DunmereResources();
  def.makeDocument = [](Host& host) -> std::unique_ptr<Document> {
    return std::make_unique<CDunmereDoc>(host, ParameterDialogs());
  };
  def.makeView = [](Document& document, Host& host) -> std::unique_ptr<View> {
    return std::make_unique<CDunmereView>(dynamic_cast<CDunmereDoc*>(&document), host);
  };
  BindExperimentFile<CDunmereDoc, CDunmereView>(def);
  // The mode is read at each call, so the help follows the display then on show.
  def.howToRead = [](const Document& document) {
    return DunmereHowToRead(static_cast<const CDunmereDoc&>(document).m_mode);
  };
  return def;
}

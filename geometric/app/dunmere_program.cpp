#include "geometric/app/dunmere_program.h"

#include <memory>
#include <string>

#include "geometric/document/dunmere_doc.h"
#include "geometric/document/dunmere_file.h"
#include "geometric/ui/dunmere_view.h"

ProgramDefinition DunmereProgram() {
  ProgramDefinition def = DunmereResources();
  def.makeDocument = [](Host& host) -> std::unique_ptr<Document> {
    return std::make_unique<CDunmereDoc>(host);
  };
  def.makeView = [](Document& document, Host& host) -> std::unique_ptr<View> {
    return std::make_unique<CDunmereView>(dynamic_cast<CDunmereDoc*>(&document), host);
  };
  def.saveFile = [](Document& document, const std::string& path) {
    return SaveExperiment(static_cast<CDunmereDoc&>(document), path).message();
  };
  def.openFile = [](Document& document, const std::string& path) {
    return OpenExperiment(static_cast<CDunmereDoc&>(document), path).message();
  };
  return def;
}

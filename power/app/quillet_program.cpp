#include "power/app/quillet_program.h"

#include <memory>

#include "power/document/quillet_doc.h"
#include "power/document/quillet_file.h"
#include "power/ui/quillet_view.h"

ProgramDefinition QuilletProgram() {
  ProgramDefinition def = QuilletResources();
  def.makeDocument = [](Host& host) -> std::unique_ptr<Document> {
    return std::make_unique<CQuillet02bDoc>(host);
  };
  def.makeView = [](Document& document, Host& host) -> std::unique_ptr<View> {
    return std::make_unique<CQuillet02bView>(static_cast<CQuillet02bDoc&>(document), host);
  };
  def.saveFile = [](Document& document, const std::string& path) {
    return SaveExperiment(static_cast<CQuillet02bDoc&>(document), path).message();
  };
  def.openFile = [](Document& document, const std::string& path) {
    return OpenExperiment(static_cast<CQuillet02bDoc&>(document), path).message();
  };
  return def;
}

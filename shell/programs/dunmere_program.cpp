/*
 * Joins Dunmere's resource tables to the functions that build its document and view and export its
 * data. The CSV function checks the document's type at run time and returns an empty string for
 * another type.
 */
#include "shell/programs/dunmere_program.h"

#include <memory>
#include <string>

#include "geometric/document/dunmere_doc.h"
#include "geometric/ui/dunmere_view.h"

ProgramDefinition DunmereProgram() {
  ProgramDefinition def = DunmereResources();
  def.makeDocument = [](Host& host) -> std::unique_ptr<Document> {
    return std::make_unique<CDunmereDoc>(host);
  };
  def.makeView = [](Document& document, Host& host) -> std::unique_ptr<View> {
    return std::make_unique<CDunmereView>(dynamic_cast<CDunmereDoc*>(&document), host);
  };
  def.csv = [](Document& document) -> std::string {
    const auto* doc = dynamic_cast<const CDunmereDoc*>(&document);
    return doc != nullptr ? DunmereCsv(*doc) : std::string();
  };
  return def;
}

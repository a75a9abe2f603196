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
  def.saveFile = [](Document& document, View* view, const std::string& path) {
    const auto previous = view != nullptr ? static_cast<CDunmereView*>(view)->PreviousCurve() : std::nullopt;
    return SaveExperiment(static_cast<CDunmereDoc&>(document), path, previous ? &*previous : nullptr);
  };
  def.openFile = [](Document& document, View* view, const std::string& path) {
    return OpenExperiment(static_cast<CDunmereDoc&>(document), path,
                          [view](const std::optional<DunmerePreviousCurve>& previous) {
                            if (view != nullptr)
                              static_cast<CDunmereView*>(view)->RestorePreviousCurve(previous);
                          });
  };
  def.howToRead = [](const Document& document) {
    return DunmereHowToRead(static_cast<const CDunmereDoc&>(document).m_mode);
  };
  return def;
}

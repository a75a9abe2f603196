/*
 * Completes the definition from QuilletResources with the callbacks that need the document and
 * view classes. The callbacks receive base references and cast them down without a check, which
 * holds because makeDocument creates a CQuillet02bDoc. Settings pass out and back in through the
 * same table of edit fields.
 */
#include "power/app/quillet_program.h"

#include <memory>
#include <optional>

#include "platform/experiment_file.h"
#include "power/document/quillet_doc.h"
#include "power/document/quillet_file.h"
#include "power/ui/dialog_settings.h"
#include "power/ui/how_to_read.h"
#include "power/ui/quillet_view.h"

ProgramDefinition QuilletProgram() {
  ProgramDefinition def = QuilletResources();
  def.makeDocument = [](Host& host) -> std::unique_ptr<Document> {
    // The dialog is handed over here because the document ignores the Settings command without
    // one.
    return std::make_unique<CQuillet02bDoc>(host, std::make_unique<DialogSettings>());
  };
  def.makeView = [](Document& document, Host& host) -> std::unique_ptr<View> {
    return std::make_unique<CQuillet02bView>(static_cast<CQuillet02bDoc&>(document), host);
  };
  BindExperimentFile<CQuillet02bDoc, CQuillet02bView>(def);
  def.rememberedSettings = [](const Document& document) {
    return StoredSettings(QuilletSettings::EditFields(),
                          static_cast<const CQuillet02bDoc&>(document).Settings());
  };
  def.restoreSettings = [](Document& document,
                           const std::function<std::optional<std::string>(const std::string&)>& lookup) {
    auto& doc = static_cast<CQuillet02bDoc&>(document);
    doc.Confirm(RestoreStoredSettings(QuilletSettings::EditFields(), doc.Settings(), lookup));
    // The generator and stacks are derived from the document's settings, so this has to follow
    // Confirm or they would still match the old values.
    doc.RebuildModel();
  };
  def.howToRead = [](const Document& document) {
    return QuilletHowToRead(static_cast<const CQuillet02bDoc&>(document).m_mode);
  };
  return def;
}

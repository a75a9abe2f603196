// The one view of Dunmere: paints the display the document's mode selects.
#pragma once

#include <string>

#include "platform/document.h"

class CDunmereDoc;
class Host;
class Surface;

class CDunmereView : public View {
 public:
  // A view without a document paints nothing.
  CDunmereView(CDunmereDoc* document, Host& host) : document_(document), host_(host) {}

  void OnDraw(Surface& surface) override;

 private:
  CDunmereDoc* document_;
  Host& host_;
};

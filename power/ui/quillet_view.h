// The one view of Quillet0.2b: paints the document's current display as one
// chart. It keeps nothing of its own; each paint lays the chart out afresh
// from the surface's client size.
#pragma once

#include <string>

#include "platform/document.h"

class CQuillet02bDoc;
class Host;

class CQuillet02bView : public View {
 public:
  CQuillet02bView(CQuillet02bDoc& document, Host& host) : document_(document), host_(host) {}

  void OnDraw(Surface& surface) override;

 private:
  CQuillet02bDoc& document_;
  Host& host_;
};

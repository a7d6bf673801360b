/*
 * Makes progress boxes that draw nothing and store what they are told in a record. The box and a
 * recording factory share that record, so it can be read after the box is destroyed. A press of
 * Cancel goes from the factory to the events object given at creation.
 */
#include "platform/ui/progress.h"

#include "platform/ui/services.h"

class CHeadlessProgressBoxes::CBox : public CProgressBoxView {
 public:
  CBox(std::shared_ptr<CProgressBoxRecord> record, BOOL keepTexts)
      : m_Record(std::move(record)), m_KeepTexts(keepTexts) {}
  // Marks the box so that PressCancel skips it and leaves its events pointer, possibly dangling by
  // now, unused.
  ~CBox() override { m_Record->Closed = TRUE; }
  void SetMessage(std::string_view text) override { m_Record->Message = text; }
  void SetBarVisible(BOOL visible) override { m_Record->BarVisible = visible; }
  void SetPercentVisible(BOOL visible) override { m_Record->PercentVisible = visible; }
  void SetBar(LONG low, LONG high, LONG position) override {
    m_Record->Low = low;
    m_Record->High = high;
    m_Record->Position = position;
  }
  void SetPercentText(std::string_view text) override {
    m_Record->PercentText = text;
    if (m_KeepTexts) m_Record->PercentTexts.emplace_back(text);
  }
  void Show() override { m_Record->Shown = TRUE; }

 private:
  std::shared_ptr<CProgressBoxRecord> m_Record;
  BOOL m_KeepTexts;
};

std::unique_ptr<CProgressBoxView> CHeadlessProgressBoxes::CreateBox(CUiWindow* owner,
                                                                    CProgressBoxEvents& events) {
  if (m_FailNext) {
    m_FailNext = FALSE;
    return nullptr;
  }
  auto record = std::make_shared<CProgressBoxRecord>();
  record->Owner = owner;
  if (m_Record) {
    // Pushed together, as PressCancel pairs the two lists by index.
    m_Boxes.push_back(record);
    m_Events.push_back(&events);
  }
  return std::make_unique<CBox>(std::move(record), m_Record);
}

BOOL CHeadlessProgressBoxes::PressCancel() {
  // Counts down from the newest: two boxes give index 1, then 0.
  for (std::size_t i = m_Boxes.size(); i-- > 0;) {
    if (!m_Boxes[i]->Closed) {
      // The last use of the lists, which the handler may change by opening another box.
      m_Events[i]->OnCancelPressed();
      return TRUE;
    }
  }
  return FALSE;
}

CProgressBoxFactory& GetProgressBoxFactory() {
  static CHeadlessProgressBoxes headless(FALSE);
  CProgressBoxFactory* factory = GetUiServices().ProgressBoxes;
  return factory != nullptr ? *factory : headless;
}

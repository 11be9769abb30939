// DGManager: the dialog procedure base that joins the editor windows of a
// rollout (the MultiPoint controls, found among the rollout's children) to
// the parameter block of the edited object. Each control's row names the
// position table it edits (the colour table is the next parameter id), an
// optional current-value parameter and up to nine linked controls that
// follow its visible range. Update loads the gradient controls from the
// block; every notification of a control becomes block writes wrapped in
// the host's undo (theHold), one step per user action with its text
// ("Gradient: drag", "Gradient: add point", "Gradient: Delete", "Gradient:
// color changed", "Clear points", "Load points", "Transform points"). The
// manager records nothing itself: the block's restore objects are the step,
// and undo reaches the controls through the map's next update.
//
// One manager serves one open dialog at a time: its table is rebuilt at
// every WM_INITDIALOG and emptied when the rollout goes. A manager made as
// a static object of its library is left alone by DeleteThis; one made on
// the heap is deleted. The derived class says which tables its controls
// edit (BindControls). Host UI thread only.
#pragma once
#include "host/textures/softbox/CIWnd.h"
#include "platform/host/sdk/IParamMap2.h"

#include <string>
#include <vector>

class GradientControl;

class DGManager : public ParamMap2UserDlgProc {
public:
  enum Flag : unsigned { initial = 4 };  // set at WM_INITDIALOG, cleared by the next update
  enum class Storage { staticObject, heap };
  static constexpr int maxLinks = 9;

  struct Row {
    CIWnd* control = nullptr;
    int id = 0;
    HWND window = nullptr;
    int positionTable = -1;  // -1 until bound; the colour table is the next id
    int valueParam = -1;     // -1: none
    int links[maxLinks + 1] = {};  // linked control ids, ended by 0
  };

  explicit DGManager(Storage storage = Storage::staticObject) : storage(storage) {}
  ~DGManager() override = default;

  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override;
  void SetThing(ReferenceTarget*) override {}
  void Update(TimeValue t, Interval& valid, IParamMap2* map) override;
  void Update(TimeValue) override {}
  // Sets the rows' parameter ids (Bind) for the map's block.
  virtual void BindControls(IParamMap2* map) = 0;

  // The control's row gets the tables; an id without a row is ignored.
  void Bind(int controlID, int positionTable, int valueParam);
  // The control's range is copied to `linkedID` (at most nine links a row).
  void Link(int controlID, int linkedID);

  const std::vector<Row>& rows() const { return table; }
  unsigned managerFlags() const { return flags; }
  // The text of the step open between notifications 1 and 2 (shared by all managers).
  static std::string& openStepText();

private:
  Row* rowOf(int controlID);
  void notify(TimeValue t, IParamMap2* map, Row& row, int code, int64_t& value);
  // Key k of the gradient into entry k of the row's tables at t.
  static void writeKey(IParamBlock2* pb, const Row& row, GradientControl& g, int k, TimeValue t);
  static void insertEntry(IParamBlock2* pb, int table, int index, TimeValue t);
  static void deleteEntry(IParamBlock2* pb, int table, int index, TimeValue t);

  Storage storage;
  unsigned flags = 0;
  std::vector<Row> table;
};

#pragma once
// MarkerlessMenuColumnManager: sizes the catalogue grid it sits on. When the grid starts it
// fixes the cell size from the grid's width (two columns unless the scene says otherwise);
// updateContainerHeight gives the grid the height for a number of items. A later change of
// screen size does not resize the cells.
//
// Touches: its own object's RectTransform and GridLayoutGroup, and its children (fillers).

#include "engine/component.h"
#include "engine/scene.h"

class MarkerlessMenuColumnManager : public engine::Component {
  public:
    int rows = 0;
    int marginLeft = 0;
    int marginRight = 0;
    float cellHeight = 0.0f;
    int cols = 2;
    float WIDT = 0.0f;
    float ratio = 0.73239434f;
    engine::Template inputFieldPrefab;  // filler, made rows × cols times at start

    // Height for n items: one row more than the number of full pairs, and 80 below.
    void updateContainerHeight(int n);

  protected:
    void Start() override;
};

#pragma once
// What every form the idle logout may find open offers: asked to close, it closes (answering true)
// or refuses (false) when closing now would lose the operator's work.

class TIdleClosable {
public:
    virtual ~TIdleClosable() = default;
    virtual bool CloseForIdleLogout() = 0;
};

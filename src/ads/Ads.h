#pragma once

namespace karvoth {

// Stand-by ad facade kept on the game manager; nothing creates ads through it.
class Ads {
public:
    bool isLoaded() const { return false; }
    void ShowAd() {}
};

}  // namespace karvoth

// The stb functions the renderer uses (font atlas, PNG screenshots). The
// desktop build links Debian's compiled libstb; the page compiles them here.
#define STB_TRUETYPE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#include <stb_truetype.h>

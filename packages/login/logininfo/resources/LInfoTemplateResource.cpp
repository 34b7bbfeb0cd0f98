// Makes the embedded "LOGINTABLE" table template known to the base library
// for as long as the module is loaded, so that the account database finds it
// by name (type "DATATEMPLATE") and never through a path on disk.

#include <cstddef>

#include "fmbase/data/Resource.h"

extern const unsigned char kLoginTableTemplate[];
extern const std::size_t kLoginTableTemplateSize;

namespace {

class LInfoTemplateResource {
public:
    LInfoTemplateResource() {
        Data::registerResource(u"DATATEMPLATE", u"LOGINTABLE", kLoginTableTemplate, kLoginTableTemplateSize);
    }
    ~LInfoTemplateResource() { Data::unregisterResource(u"DATATEMPLATE", u"LOGINTABLE", kLoginTableTemplate); }
    LInfoTemplateResource(const LInfoTemplateResource&) = delete;
    LInfoTemplateResource& operator=(const LInfoTemplateResource&) = delete;
};

const LInfoTemplateResource g_templateResource;

}  // namespace

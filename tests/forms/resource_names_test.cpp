// The build stores a form's description under the name the forms layer
// looks it up by, whatever letters, digits and underscores its class name holds.
#include <gtest/gtest.h>

#include "FormsTesting.h"
#include "forms/Application.h"
#include "forms/Form.h"

namespace {

class TMixed_case2Form : public TForm {
public:
    using TForm::TForm;
    const PublishedMembers& Published() const override {
        static const PublishedMembers members{PUBLISHED_CLASS(TMixed_case2Form), {}, {}};
        return members;
    }
};

TEST(ResourceNames, AFormFindsTheDescriptionTheBuildNamedAfterItsClass) {
    Application->Initialize();
    TMixed_case2Form* form = nullptr;
    Application->CreateForm(form);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Caption(), "Described");
    Application->DestroyComponents();
}

}  // namespace

// How the scanner scene looks on a phone: where each panel, button, text and list sits on the
// 1080 x 1920 canvas and what it is painted with. Applied once the scene is built and wired;
// objects a part did not build are skipped.
#include <functional>
#include <string_view>

#include "engine/animator.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input_field.h"
#include "scenes/looks.h"
#include "scenes/main_scene_parts.h"

namespace scenes {
namespace {

using engine::ui::FontStyle;
using engine::ui::TextAnchor;
using namespace looks;

// Styles only: position and size come from a separate Place, Fill or Stretch on the same path,
// before or after, since the two touch different components. The lambda captures its arguments by
// reference, so it relies on With running it before returning.
void TextAt(engine::Scene& scene, std::string_view path, float size, glm::vec4 colour,
            TextAnchor alignment = TextAnchor::MiddleCenter, FontStyle style = FontStyle::Normal) {
    With(scene, path, [&](engine::GameObject& o) { Style(o, size, colour, alignment, style); });
}

// Paints an input field but gives it no place. An object at the path that carries no InputField is
// left as it is, just as a missing path is.
void FieldAt(engine::Scene& scene, std::string_view path, const char* placeholder) {
    With(scene, path, [&](engine::GameObject& o) {
        if (auto* field = o.GetComponent<engine::ui::InputField>())
            Field(*field, placeholder);
    });
}

// A panel that slides in on its animator's "Show"/"Open" is out of sight until then.
void HideUntilShown(engine::GameObject& object) {
    // Without an Animator nothing is set and the panel stays visible, because there would be no
    // "Show" or "Open" to bring it back.
    if (auto* animator = object.GetComponent<engine::Animator>())
        animator->hiddenUntilShown = true;
}

// A centred white card of `size` with a title at the top and a message under it.
void Card(engine::Scene& scene, std::string_view panel, glm::vec2 size, std::string_view title,
          std::string_view message) {
    // Dims the panel's whole area but draws no white face. That face is the "CardFace" child made
    // by CardBack, so each Card call here follows a CardBack on the same panel with the same size;
    // repeating the dim sets the same values again.
    With(scene, panel, [&](engine::GameObject& o) {
        Fill(o);
        Panel(o, kDim);
    });
    // The title and message are given as names relative to the panel, so the full path is joined
    // in a std::string; a string_view cannot be joined with +.
    const std::string card = std::string(panel);
    With(scene, card + "/" + std::string(title), [&](engine::GameObject& o) {
        // Measured from the panel's centre, which is also the card's centre, with y upwards and
        // the pivot on the text's top edge. The title thus starts 60 below the card's top: for a
        // height of 560 the card's top is at 280, and the title runs from 220 down to 110.
        Place(o, kCentre, kTop, {size.x - 120, 110}, {0, size.y * 0.5f - 60});
        Style(o, 54, kInk, TextAnchor::MiddleCenter, FontStyle::Bold);
    });
    With(scene, card + "/" + std::string(message), [&](engine::GameObject& o) {
        // Leaves 180 free at both the top and the bottom of the card, the lower part being room
        // for a button. At height 560 the message is 200 tall, from 100 to -100; at 480 only 120
        // remain. The card must be taller than 360, or the message has no height.
        Place(o, kCentre, kTop, {size.x - 140, size.y - 360}, {0, size.y * 0.5f - 180});
        Style(o, 42, kMuted, TextAnchor::UpperCenter);
    });
}

// The white card itself: a child "Card" behind a panel's widgets would change the panel's
// children, so the card is the dimmed panel's own picture and its widgets sit inside `size`.
void CardBack(engine::Scene& scene, std::string_view panel, glm::vec2 size) {
    // Creates a new "CardFace" on every call, so it must run once per panel; a second run would
    // stack another face in the same panel.
    With(scene, panel, [&](engine::GameObject& o) {
        Fill(o);
        Panel(o, kDim);
        engine::GameObject& back = o.scene().CreateGameObject("CardFace", &o.transform());
        // A new child is put first among its siblings so that the face lies behind the title,
        // message and buttons already in the panel instead of covering them.
        back.transform().SetAsFirstSibling();
        Place(back, kCentre, kCentre, size);
        Panel(back, kWhite, 44);
    });
}

// Sizes and offsets are in reference pixels. A position is the distance from the anchor to the
// object's own pivot, x to the right and y upwards, so objects hung from the top have a negative y
// and those standing on the bottom a positive one.
void LayOutScanner(engine::Scene& scene) {
    // The Canvas component is added without looking for an existing one, which is one reason this
    // function must run only once on a scene.
    With(scene, "Canvas", [](engine::GameObject& o) { o.AddComponent<engine::ui::Canvas>(); });
    // The scan line: a bright bar across the middle of the camera view, with a hint under it.
    With(scene, "Canvas/panel_ScanLine", [](engine::GameObject& o) {
        // The corner radius of 5 is half the bar's height of 10, which rounds its ends completely.
        Place(o, kCentre, kCentre, {900, 10}, {0, 120});
        Panel(o, glm::vec4(0.3f, 0.85f, 1.0f, 0.9f), 5);
    });
    With(scene, "Canvas/ARlogo", [](engine::GameObject& o) {
        // The 190 tall bar is the measure for what sits on it: the 120 tall menu buttons hang 35
        // below the top edge, which leaves 35 under them as well (35 + 120 + 35 = 190). Change the
        // bar's height and their offsets together.
        Place(o, kTop, kTop, {1080, 190});
        Panel(o, kGlass);
        engine::GameObject& name = o.scene().CreateGameObject("Title", &o.transform());
        Fill(name);
        Style(name, 60, kWhite, TextAnchor::MiddleCenter, FontStyle::Bold)
            .SetTextWithoutNotify("Lumora AR");
    });
    With(scene, "Canvas/btnMainMenu", [](engine::GameObject& o) {
        Place(o, kTopLeft, kTopLeft, {120, 120}, {40, -35});
        IconButton(o, "\u2302", kBrand);
    });
    With(scene, "Canvas/btnSideMenu", [](engine::GameObject& o) {
        Place(o, kTopRight, kTopRight, {120, 120}, {-40, -35});
        IconButton(o, "\u2630", kBrand);
    });
    With(scene, "Canvas/markerlessBtn", [](engine::GameObject& o) {
        // The button covers x from -310 to 310 around the centre, and the help button beside it
        // 340 to 460, a gap of 30. Both have their middle 190 above the bottom edge (120 + 70 and
        // 130 + 60), so they line up despite different heights.
        Place(o, kBottom, kBottom, {620, 140}, {0, 120});
        Button(o, kBrand, "Place a 3D model", 46, kWhite, 70);
    });
    With(scene, "Canvas/markerlessHelpBtn", [](engine::GameObject& o) {
        Place(o, kBottom, kBottom, {120, 120}, {400, 130});
        IconButton(o, "?", kWhite, kBrand);
    });
    With(scene, "Canvas/panel_Loading", [](engine::GameObject& o) {
        Place(o, kCentre, kCentre, {600, 200});
        Panel(o, kGlass, 40);
        // The caption is created here rather than looked up, so a second pass over the scene would
        // add a second one.
        engine::GameObject& text = o.scene().CreateGameObject("Caption", &o.transform());
        Fill(text);
        Style(text, 46, kWhite).SetTextWithoutNotify("Loading\u2026");
    });
    With(scene, "Canvas/BlueOut", [](engine::GameObject& o) {
        Fill(o);
        // Takes the brand colour but lowers its alpha to 0.85, so what is behind still shows
        // through faintly.
        Panel(o, glm::vec4(kBrand.r, kBrand.g, kBrand.b, 0.85f));
    });
    With(scene, "Canvas/Register_button", [](engine::GameObject& o) {
        // Fits to the left of the side menu button: its right edge is at 1080 - 190 = 890, and the
        // menu button begins at 1080 - 40 - 120 = 920.
        Place(o, kTopRight, kTopRight, {240, 90}, {-190, -50});
        Button(o, kAccent, "Register", 36, kWhite, 45);
    });
    With(scene, "Canvas/Register_line", [](engine::GameObject& o) {
        // Centred under the Register button: the line covers 670 to 870 and the button 650 to 890,
        // both with their middle at 770. It starts 145 below the top, 5 under the button's lower
        // edge at 140.
        Place(o, kTopRight, kTopRight, {200, 4}, {-210, -145});
        Panel(o, kAccent);
    });
}

void LayOutVideoControls(engine::Scene& scene) {
    With(scene, "Canvas/btnClose", [](engine::GameObject& o) {
        // Hangs 230 from the top, which is 40 below the 190 tall top bar, and keeps the side menu
        // button's right margin. The cylinder's close button below gets the same place, so the two
        // would cover each other if both were active.
        Place(o, kTopRight, kTopRight, {120, 120}, {-40, -230});
        IconButton(o, "\u2715", kGlass);
    });
    With(scene, "Canvas/btnCloseCylinder", [](engine::GameObject& o) {
        Place(o, kTopRight, kTopRight, {120, 120}, {-40, -230});
        IconButton(o, "\u2715", kGlass);
    });
    With(scene, "Canvas/objFooter", [](engine::GameObject& o) {
        // Both anchors have y = 0, so the size delta's y is the full height (220), while x
        // stretches over the whole width. The bottom pivot makes the bar stand on the screen's
        // lower edge.
        Stretch(o, {0, 0}, {1, 0}, {0, 220}, {0, 0}, {0.5f, 0});
        Panel(o, kGlass);
    });
    With(scene, "Canvas/objFooter/btnPlay", [](engine::GameObject& o) {
        // Play and pause share one place and size, so switching between them does not move the
        // control under the user's finger.
        Place(o, kCentre, kCentre, {140, 140});
        IconButton(o, "\u25B6", kBrand, kWhite, 140);
    });
    With(scene, "Canvas/objFooter/btnPause", [](engine::GameObject& o) {
        Place(o, kCentre, kCentre, {140, 140});
        IconButton(o, "\u275A\u275A", kBrand, kWhite, 140);
    });
    // The flat video's panel: a world-space canvas one page unit wide, bent by its curve.
    With(scene, "ImageTarget/_Content/panelVideo/curvedCanvas", [](engine::GameObject& o) {
        // In world space the sizes are scene units, not reference pixels; that is why the numbers
        // in this canvas and in the social containers are around 1 rather than in the hundreds.
        o.AddComponent<engine::ui::Canvas>().renderMode = engine::ui::RenderMode::WorldSpace;
        Place(o, kCentre, kCentre, {1, 1});
    });
    for (const char* container : {"ImageTarget/_Content/panelVideo/socialContainer",
                                  "ImageTarget/_Content/mainSocialContainer"}) {
        With(scene, container, [](engine::GameObject& o) {
            o.AddComponent<engine::ui::Canvas>().renderMode = engine::ui::RenderMode::WorldSpace;
            // 0.2 tall and centred at -0.62, so it spans -0.72 to -0.52, just below the lower edge
            // (-0.5) of a page one unit high around the same centre.
            Place(o, kCentre, kCentre, {1, 0.2f}, {0, -0.62f});
            // The container must have at least four children when this runs, as they are taken by
            // index; further ones keep their place. The centres come out at -0.3, -0.1, 0.1 and
            // 0.3, and with a width of 0.16 each pair is 0.04 apart.
            for (int k = 0; k < 4; ++k) {
                engine::GameObject& button = o.transform().GetChild(k).gameObject();
                Place(button, kCentre, kCentre, {0.16f, 0.16f},
                      {-0.3f + 0.2f * static_cast<float>(k), 0});
                Panel(button, kWhite, 0.08f);
            }
        });
    }
    With(scene, "Canvas/IntroObject", [](engine::GameObject& o) {
        Fill(o);
        Panel(o, kBrand);
    });
    With(scene, "Canvas/IntroObject/btnCloseIntro", [](engine::GameObject& o) {
        // The colours are swapped, white with brand-blue text, because the screen behind this
        // button is itself brand blue.
        Place(o, kBottom, kBottom, {520, 130}, {0, 140});
        Button(o, kWhite, "Start", 48, kBrand, 65);
    });
}

// Shared by two scenes: the scanner reaches it through ApplyMainSceneLooks, the markerless scene
// through ApplyPopupLooks. A change here shows in both, and paths that one of them lacks are
// skipped there.
void LayOutContent3d(engine::Scene& scene) {
    With(scene, "Canvas/panel_Progress", [](engine::GameObject& o) {
        Place(o, kCentre, kCentre, {840, 240});
        Panel(o, kGlass, 40);
    });
    With(scene, "Canvas/panel_Progress/imgProgress", [](engine::GameObject& o) {
        // Bar and text share the 240 tall panel: the text covers 0 to 80 above the centre, the bar
        // -54 to -26 below it.
        Place(o, kCentre, kCentre, {720, 28}, {0, -40});
        // Filled lets the bar be drawn in part according to its fill amount. The amount is not set
        // here, so the look does not decide how much progress is shown.
        Panel(o, kBrand, 14).type = engine::ui::ImageType::Filled;
    });
    TextAt(scene, "Canvas/panel_Progress/txtProgress", 44, kWhite);
    With(scene, "Canvas/panel_Progress/txtProgress", [](engine::GameObject& o) {
        Place(o, kCentre, kCentre, {720, 80}, {0, 40});
    });
    // Both calls need the same size: CardBack draws the face with it, and Card works out the text
    // positions from it. With different sizes the title and message would no longer line up with
    // the card.
    CardBack(scene, "Canvas/panel_AssetAlert", {920, 560});
    Card(scene, "Canvas/panel_AssetAlert", {920, 560}, "txtTitle", "txtDiscription");
    // The model's social buttons: a row along the bottom of the screen.
    With(scene, "Canvas/SocialMenu", [](engine::GameObject& o) {
        // Raised 300 from the bottom edge, so the 200 tall row covers 300 to 500 and stays clear
        // of the 220 tall video footer.
        Stretch(o, {0, 0}, {1, 0}, {0, 200}, {0, 300}, {0.5f, 0});
        int k = 0;
        for (const engine::Transform* child : o.transform().children()) {
            engine::GameObject& button = child->gameObject();
            // Steps of 180 around the centre give -270, -90, 90 and 270, with 40 between buttons
            // 140 wide. Since y stays 0, the modulo starts the same places again: child 4 gets the
            // place of child 0.
            const float x = -270.0f + 180.0f * static_cast<float>(k % 4);
            Place(button, kCentre, kCentre, {140, 140}, {x, 0});
            Panel(button, kWhite, 70);
            ++k;
        }
    });
}

// The call and opt-in panels are painted white themselves and take their dimming from the separate
// CoverBG; the alert and error panels fill the screen and carry their own dimming and card face.
void LayOutLeads(engine::Scene& scene) {
    With(scene, "Canvas/CallInOptIn/CoverBG", [](engine::GameObject& o) {
        Fill(o);
        Panel(o, kDim);
    });
    const std::string call = "Canvas/CallInOptIn/panel_CallInPopUp";
    With(scene, call, [](engine::GameObject& o) {
        Place(o, kCentre, kCentre, {920, 620});
        Panel(o, kWhite, 44);
    });
    // The joined path is a temporary string that lives until the statement ends. With takes it as
    // a string_view, so the view must not be kept beyond the call.
    With(scene, call + "/txt_Call_Msg", [](engine::GameObject& o) {
        Place(o, kCentre, kTop, {800, 300}, {0, 250});
    });
    TextAt(scene, call + "/txt_Call_Msg", 46, kInk);
    With(scene, call + "/btn_Call_Positive", [](engine::GameObject& o) {
        // The pair splits the 920 wide panel evenly: this button covers -395 to -15 and Cancel 15
        // to 395, leaving 30 between them and 65 at each side.
        Place(o, kCentre, kCentre, {380, 130}, {-205, -200});
        Button(o, kBrand, "Call");
    });
    TextAt(scene, call + "/btn_Call_Positive/txt_Call_PositiveBtn", 44, kWhite,
           TextAnchor::MiddleCenter, FontStyle::Bold);
    With(scene, call + "/btn_Call_Positive/txt_Call_PositiveBtn",
         [](engine::GameObject& o) { Fill(o); });
    With(scene, call + "/btn_Call_Cancel", [](engine::GameObject& o) {
        Place(o, kCentre, kCentre, {380, 130}, {205, -200});
        Button(o, kFieldBack, "Cancel", 44, kInk);
    });

    const std::string opt = "Canvas/CallInOptIn/panel_OptInPopUp";
    With(scene, opt, [](engine::GameObject& o) {
        Place(o, kCentre, kCentre, {940, 960});
        Panel(o, kWhite, 44);
    });
    With(scene, opt + "/txt_Opt_Msg", [](engine::GameObject& o) {
        Place(o, kCentre, kTop, {820, 260}, {0, 330});
    });
    TextAt(scene, opt + "/txt_Opt_Msg", 46, kInk);
    for (auto [panel, y] : {std::pair{"/panel_Phone", 110.0f}, std::pair{"/panel_Email", -60.0f}}) {
        // The init capture copies y into a variable of the lambda's own, because y is a structured
        // binding, which a lambda cannot capture by plain name before C++20.
        With(scene, opt + panel, [y = y](engine::GameObject& o) {
            Place(o, kCentre, kCentre, {820, 130}, {0, y});
        });
    }
    // Only the row panel around each field was placed above; the field inside keeps the rectangle
    // it was built with and just gets its face here.
    FieldAt(scene, opt + "/panel_Phone/inpt_Phone", "Phone number");
    FieldAt(scene, opt + "/panel_Email/inpt_Email", "E-mail address");
    With(scene, opt + "/btn_Opt_Positive", [](engine::GameObject& o) {
        Place(o, kCentre, kCentre, {820, 130}, {0, -250});
        Button(o, kBrand, "Send");
    });
    With(scene, opt + "/btn_Opt_Positive/txt_Opt_PositiveBtn", [](engine::GameObject& o) {
        Fill(o);
        Style(o, 44, kWhite, TextAnchor::MiddleCenter, FontStyle::Bold);
    });
    With(scene, opt + "/btn_Opt_Cancel", [](engine::GameObject& o) {
        Place(o, kCentre, kCentre, {820, 110}, {0, -390});
        // White on the white panel with muted text: the button reads as a plain line of text and
        // stands back behind Send.
        Button(o, kWhite, "No, thanks", 40, kMuted);
    });

    const std::string alert = "Canvas/CallInOptIn/panel_AlertPopUp";
    CardBack(scene, alert, {920, 600});
    Card(scene, alert, {920, 600}, "txtAlertTitle", "txtAlertMsg");
    // Both buttons get the same place and face, so the pop-up looks alike whichever of them is
    // active. At y -200 the button's top is at -135, under the message that ends at -120 on this
    // 600 tall card.
    for (const char* ok : {"/btnOk", "/btnOkNoGroundPlan"}) {
        With(scene, alert + ok, [](engine::GameObject& o) {
            Place(o, kCentre, kCentre, {600, 130}, {0, -200});
            Button(o, kBrand, "OK");
        });
    }
    const std::string error = "Canvas/CallInOptIn/panel_ErrorPopUp";
    CardBack(scene, error, {920, 480});
    Card(scene, error, {920, 480}, "txtErrorTitle", "txtErrorMsg");
}

void LayOutAccounts(engine::Scene& scene) {
    With(scene, "Canvas/Footer_Alert", [](engine::GameObject& o) {
        // The size delta of -80 makes the strip 80 narrower than the screen, 40 on each side,
        // since its x anchors span the full width. It covers 420 to 570 above the bottom edge.
        Stretch(o, {0, 0}, {1, 0}, {-80, 150}, {0, 420}, {0.5f, 0});
        Panel(o, kInk, 30);
    });
    With(scene, "Canvas/Footer_Alert/Title", [](engine::GameObject& o) {
        Fill(o, 20);
        Style(o, 40, kWhite);
    });
    const std::string login = "Canvas/panel_Login";
    CardBack(scene, login, {960, 1180});
    With(scene, login, [](engine::GameObject& o) {
        engine::GameObject& title = o.scene().CreateGameObject("Heading", &o.transform());
        // Index 0 is the CardFace that CardBack has just put first, so index 1 places the heading
        // in front of the white face and still behind the panel's own widgets. At index 0 the face
        // would cover it.
        title.transform().SetSiblingIndex(1);
        Place(title, kCentre, kCentre, {840, 120}, {0, 480});
        Style(title, 60, kInk, TextAnchor::MiddleCenter, FontStyle::Bold)
            .SetTextWithoutNotify("Log in");
    });
    With(scene, login + "/thisEmail", [](engine::GameObject& o) {
        // The rows below step down the 1180 tall card: fields at 300 and 140 are 160 apart, which
        // leaves 30 between boxes 130 tall, and the login button at -40 leaves a wider gap of 50
        // after the fields.
        Place(o, kCentre, kCentre, {840, 130}, {0, 300});
    });
    FieldAt(scene, login + "/thisEmail", "E-mail address");
    With(scene, login + "/thisPassword", [](engine::GameObject& o) {
        Place(o, kCentre, kCentre, {840, 130}, {0, 140});
    });
    FieldAt(scene, login + "/thisPassword", "Password");
    With(scene, login + "/btnLogin", [](engine::GameObject& o) {
        Place(o, kCentre, kCentre, {840, 130}, {0, -40});
        Button(o, kBrand, "Log in");
    });
    With(scene, login + "/btnRegister", [](engine::GameObject& o) {
        Place(o, kCentre, kCentre, {840, 130}, {0, -200});
        Button(o, kAccent, "Subscribe");
    });
    With(scene, login + "/btnForgot", [](engine::GameObject& o) {
        Place(o, kCentre, kCentre, {840, 90}, {0, -340});
        Button(o, kWhite, "Forgot your password?", 38, kBrand);
    });
    With(scene, login + "/btnClose", [](engine::GameObject& o) {
        // Tucked into the card's top right corner: the button reaches x 450 and y 560, 30 inside
        // the card's edges at 480 and 590. The offsets must follow if the card's size changes.
        Place(o, kCentre, kCentre, {100, 100}, {400, 510});
        IconButton(o, "\u2715", kFieldBack, kInk, 100);
    });
    With(scene, login + "/loadingAnimation", [](engine::GameObject& o) {
        // Uses the free strip under the "Forgot" button, which ends at -385: this text covers -430
        // to -530, above the card's lower edge at -590.
        Place(o, kCentre, kCentre, {840, 100}, {0, -480});
    });
    TextAt(scene, login + "/loadingAnimation/loadingText", 38, kMuted);

    const std::string alert = "Canvas/panel_Alert";
    CardBack(scene, alert, {920, 640});
    Card(scene, alert, {920, 640}, "txtTitle", "txtDiscription");
    With(scene, alert + "/btnClose", [](engine::GameObject& o) {
        // The height of 640 gives Card a message area that ends at -140, so this button, whose top
        // is at -155, stays clear of it.
        Place(o, kCentre, kCentre, {600, 130}, {0, -220});
        Button(o, kBrand, "OK");
    });

    const std::string signup = "Canvas/SignUp";
    With(scene, signup + "/panel_Register", [](engine::GameObject& o) {
        // A full white screen rather than a card over a dimmed view, so no CardBack is used and
        // the widgets are placed from the screen's centre.
        Fill(o);
        Panel(o, kWhite);
    });
    With(scene, signup + "/panel_Register/inptEmail", [](engine::GameObject& o) {
        Place(o, kCentre, kCentre, {880, 130}, {0, 200});
    });
    FieldAt(scene, signup + "/panel_Register/inptEmail", "E-mail address");
    With(scene, signup + "/panel_Register/txtConnected", [](engine::GameObject& o) {
        Place(o, kCentre, kCentre, {880, 100}, {0, 360});
        Style(o, 40, kMuted);
    });
    With(scene, signup + "/panel_Register/btnRegister", [](engine::GameObject& o) {
        Place(o, kCentre, kCentre, {880, 130}, {0, 20});
        Button(o, kBrand, "Sign up");
    });
    With(scene, signup + "/panel_Register/btnFB", [](engine::GameObject& o) {
        Place(o, kCentre, kCentre, {880, 130}, {0, -140});
        Button(o, glm::vec4(0.231f, 0.349f, 0.596f, 1.0f), "Continue with Facebook");
    });
    With(scene, signup + "/panel_Register/btnClose", [](engine::GameObject& o) {
        Place(o, kTopRight, kTopRight, {110, 110}, {-40, -60});
        IconButton(o, "\u2715", kFieldBack, kInk, 110);
    });
    CardBack(scene, signup + "/panel_SignUpAlert", {920, 560});
    Card(scene, signup + "/panel_SignUpAlert", {920, 560}, "txtTitle", "txtDiscription");
    With(scene, signup + "/navigationPanel", [](engine::GameObject& o) {
        // The drawer takes the left 78 percent of the width, about 842 of 1080, and the full
        // height. Its 700 wide entries start at 60 and end at 760, inside that edge.
        Stretch(o, {0, 0}, {0.78f, 1});
        Panel(o, kWhite);
        HideUntilShown(o);
        // Entries are placed in child order from the top: -260, -400, -540 and so on, 30 apart at
        // a height of 110. The order in which the scene creates the children is therefore the
        // order on screen, and a child added after this pass gets no place.
        float y = -260;
        for (const engine::Transform* child : o.transform().children()) {
            engine::GameObject& button = child->gameObject();
            Place(button, kTopLeft, kTopLeft, {700, 110}, {60, y});
            y -= 140;
        }
    });
    // Comes after the loop, which gave this child the same 700 x 110 place as the text entries;
    // the icon face asks for a side of 110 instead.
    With(scene, signup + "/navigationPanel/btnCloseNav",
         [](engine::GameObject& o) { IconButton(o, "\u2715", kFieldBack, kInk, 110); });
    With(scene, signup + "/navigationPanel/btnPrivacyPolicy",
         [](engine::GameObject& o) { Button(o, kWhite, "Privacy policy", 44, kInk, 0); });
    With(scene, signup + "/navigationPanel/btnGettingStarted",
         [](engine::GameObject& o) { Button(o, kWhite, "Getting started", 44, kInk, 0); });
    With(scene, signup + "/btnOpenNav", [](engine::GameObject& o) {
        // One pixel in size, 10 to the left of and 10 above the screen's top left corner, so it
        // can be neither seen nor tapped there. The object itself stays active or inactive as it
        // was.
        Place(o, kTopLeft, kTopLeft, {1, 1}, {-10, 10});  // reached from the sign-up screen
    });

    const std::string form = "Canvas/RegForm/panel_RegForm";
    CardBack(scene, form, {960, 1180});
    With(scene, form, [](engine::GameObject& o) {
        engine::GameObject& title = o.scene().CreateGameObject("Heading", &o.transform());
        title.transform().SetSiblingIndex(1);
        Place(title, kCentre, kCentre, {840, 120}, {0, 480});
        Style(title, 56, kInk, TextAnchor::MiddleCenter, FontStyle::Bold)
            .SetTextWithoutNotify("Register your book");
    });
    // Gives the three fields y = 300, 140 and -20. A fourth would land at -180, where the error
    // line sits, so adding one means moving what follows.
    float y = 300;
    for (auto [name, hint] :
         {std::pair{"/inputFirstname", "First name"}, std::pair{"/inputEmail", "E-mail address"},
          std::pair{"/inputPhone", "Phone number"}}) {
        // y is copied into the lambda, which places this field with the value of this round before
        // it is lowered for the next one.
        With(scene, form + name, [y](engine::GameObject& o) {
            Place(o, kCentre, kCentre, {840, 130}, {0, y});
        });
        FieldAt(scene, form + name, hint);
        y -= 160;
    }
    With(scene, form + "/outputError", [](engine::GameObject& o) {
        Place(o, kCentre, kCentre, {840, 90}, {0, -180});
        Style(o, 36, kDanger);
    });
    With(scene, form + "/btnRegister", [](engine::GameObject& o) {
        Place(o, kCentre, kCentre, {840, 130}, {0, -320});
        Button(o, kBrand, "Register");
    });
    With(scene, form + "/btnClose", [](engine::GameObject& o) {
        Place(o, kCentre, kCentre, {100, 100}, {400, 510});
        IconButton(o, "\u2715", kFieldBack, kInk, 100);
    });
    CardBack(scene, "Canvas/RegForm/panel_RegFormAlert", {920, 560});
    Card(scene, "Canvas/RegForm/panel_RegFormAlert", {920, 560}, "txtTitle", "txtDiscription");
}

void LayOutMenus(engine::Scene& scene) {
    With(scene, "Canvas/MainMenuObject", [](engine::GameObject& o) {
        Fill(o);
        Panel(o, glm::vec4(0.96f, 0.97f, 0.99f, 1.0f));
        HideUntilShown(o);
        engine::GameObject& header = o.scene().CreateGameObject("Header", &o.transform());
        // The header is created last but must lie behind the menu's own children, so it is moved
        // to the front of the sibling list.
        header.transform().SetAsFirstSibling();
        // Both y anchors are at the top, so 420 is the header's height, and the top pivot lets it
        // hang down from the screen's edge. Title and tagline are then placed from the header's
        // centre, not the screen's.
        Stretch(header, {0, 1}, {1, 1}, {0, 420}, {0, 0}, {0.5f, 1});
        Panel(header, kBrand);
        engine::GameObject& title = o.scene().CreateGameObject("Title", &header.transform());
        Place(title, kCentre, kCentre, {1000, 120}, {0, 40});
        Style(title, 84, kWhite, TextAnchor::MiddleCenter, FontStyle::Bold)
            .SetTextWithoutNotify("Lumora AR");
        engine::GameObject& tagline = o.scene().CreateGameObject("Tagline", &header.transform());
        Place(tagline, kCentre, kCentre, {1000, 80}, {0, -70});
        Style(tagline, 42, glm::vec4(1, 1, 1, 0.85f)).SetTextWithoutNotify("Your textbook, alive");
    });
    // Entries hang from the container's top, 190 apart (the menu's own spacing).
    With(scene, "Canvas/MainMenuObject/ParentContainer", [](engine::GameObject& o) {
        // The anchors span 0.7408 of 1080, about 800, and the size delta adds 100, so the list is
        // about 900 wide and centred. Its top at 480 leaves 60 under the 420 tall header.
        Stretch(o, {0.1296f, 1}, {0.8704f, 1}, {100, 100}, {0, -480}, {0.5f, 1});
    });
    // The loading indicator: a turning ring above its caption.
    With(scene, "Canvas/MainMenuObject/loadingAnimation", [](engine::GameObject& o) {
        Place(o, kCentre, kCentre, {900, 260});
    });
    With(scene, "Canvas/MainMenuObject/loadingAnimation/Spinner", [](engine::GameObject& o) {
        // Anchored to the top edge but with its pivot in the centre, so a rotation turns the ring
        // about its own middle. It covers 10 to 130 below the top of the 260 tall box; the caption
        // takes the last 100, from 160 on.
        Place(o, kTop, kCentre, {120, 120}, {0, -70});
        Panel(o, kBrand).sprite = "Loading/spinner";
    });
    With(scene, "Canvas/MainMenuObject/loadingAnimation/loadingText", [](engine::GameObject& o) {
        Place(o, kBottom, kBottom, {900, 100});
        Style(o, 44, kMuted);
    });
    With(scene, "Canvas/WhiteCover", [](engine::GameObject& o) {
        Fill(o);
        Panel(o, kWhite);
    });
    With(scene, "Canvas/BlackoutPanel", [](engine::GameObject& o) {
        Fill(o);
        Panel(o, kDim);
    });
    With(scene, "Canvas/SideMenu", [](engine::GameObject& o) {
        // The root only sets the drawer's width, 80 percent of the screen, and hides until its
        // animator shows it; the white background and the header go on the Drawer child.
        Stretch(o, {0, 0}, {0.8f, 1});
        HideUntilShown(o);
    });
    With(scene, "Canvas/SideMenu/Drawer", [](engine::GameObject& o) {
        Fill(o);
        Panel(o, kWhite);
        engine::GameObject& header = o.scene().CreateGameObject("Header", &o.transform());
        header.transform().SetAsFirstSibling();
        Stretch(header, {0, 1}, {1, 1}, {0, 300}, {0, 0}, {0.5f, 1});
        Panel(header, kBrand);
        engine::GameObject& title = o.scene().CreateGameObject("Title", &header.transform());
        // The size delta of -100 insets the title by 50 on each side; with left alignment the
        // words start 50 from the drawer's edge.
        Stretch(title, {0, 0}, {1, 1}, {-100, 0});
        Style(title, 60, kWhite, TextAnchor::MiddleLeft, FontStyle::Bold)
            .SetTextWithoutNotify("Lumora AR");
    });
    // The drawer's entries hang from its list's top, 80 apart; the menu moves the list to fit.
    With(scene, "Canvas/SideMenu/Drawer/ParentContainer", [](engine::GameObject& o) {
        // Full width with a height of 0, starting 330 below the top and so 30 under the 300 tall
        // header. The entries are positioned from this top edge, not from the list's height.
        Stretch(o, {0, 1}, {1, 1}, {0, 0}, {0, -330}, {0.5f, 1});
    });
}

void LayOutOverlays(engine::Scene& scene) {
    // Roots outside the main canvas that show a pop-up get a screen canvas of their own,
    // drawn above it.
    for (const char* root : {"SceneController", "InternetChecker"}) {
        // An InternetChecker kept from an earlier load lives in the "DontDestroyOnLoad" scene and
        // is not built again, so it is not found in this scene and gets no second Canvas.
        With(scene, root,
             [](engine::GameObject& o) { o.AddComponent<engine::ui::Canvas>().sortingOrder = 10; });
    }
    // Looked up under SceneController only; a pop-up built elsewhere, such as directly under the
    // main canvas, keeps the look it was created with.
    const std::string popup = "SceneController/NotificationPopup";
    CardBack(scene, popup, {920, 700});
    Card(scene, popup, {920, 700}, "NotificationTitle", "NotificationBody");
    With(scene, popup + "/NotificationBtn", [](engine::GameObject& o) {
        // The button's top at -175 lies just below the message, which on a 700 tall card ends at
        // -170. A lower card would let the two overlap unless the button moves too.
        Place(o, kCentre, kCentre, {600, 130}, {0, -240});
        Button(o, kBrand, "Open");
    });
    With(scene, popup + "/btnClosePopup", [](engine::GameObject& o) {
        Place(o, kCentre, kCentre, {100, 100}, {380, 270});
        IconButton(o, "\u2715", kFieldBack, kInk, 100);
    });
    // A strip under the screens' titles: below the main menu's tagline and the scanner's top
    // bar and its close button, above the first menu entry.
    With(scene, "InternetChecker/panel_NoNetwork", [](engine::GameObject& o) {
        // Covers 360 to 460 below the top edge. The tagline ends at 320, the scanner's close
        // button at 350, and the menu's list starts at 480, so the strip has only 20 to spare at
        // its lower side.
        Stretch(o, {0, 1}, {1, 1}, {0, 100}, {0, -360}, {0.5f, 1});
        Panel(o, kDanger);
    });
    With(scene, "InternetChecker/panel_NoNetwork/txtDiscription", [](engine::GameObject& o) {
        Fill(o, 20);
        Style(o, 40, kWhite);
    });
    // The version sits on a small dark pill, readable on the light menus and the camera alike.
    With(scene, "Canvas/AppUpdateHandler/appVersion", [](engine::GameObject& o) {
        // Ends 66 above the bottom edge (14 + 52), well under the scanner's bottom buttons, which
        // start at 120. The radius of 26 is half the height and gives the pill its round ends.
        Place(o, kBottomRight, kBottomRight, {170, 52}, {-30, 14});
        Panel(o, kGlass, 26);
        Style(o, 30, kWhite);
    });
    const std::string update = "Canvas/AppUpdateHandler/updateAlert";
    // Only the dimming and the white face are applied; Card is not called, as this prompt has no
    // title and message pair to lay out.
    CardBack(scene, update, {920, 520});
    With(scene, update + "/AlertUpdateBtn", [](engine::GameObject& o) {
        Place(o, kCentre, kCentre, {380, 130}, {-205, -150});
        Button(o, kBrand, "Update");
    });
    With(scene, update + "/AlertCancelBtn", [](engine::GameObject& o) {
        Place(o, kCentre, kCentre, {380, 130}, {205, -150});
        Button(o, kFieldBack, "Later", 44, kInk);
    });
}

}  // namespace

// The part of the looks used by the markerless scene for pop-ups it has in common with the
// scanner. ApplyMainSceneLooks runs the same two functions itself, so a scene gets one or the
// other, never both, or its card faces and canvas children would be doubled.
void ApplyPopupLooks(engine::Scene& scene) {
    LayOutContent3d(scene);
    LayOutLeads(scene);
}

// Run once per built scene, after all parts have made their objects: the steps add components and
// children without checking for earlier ones, and several place whatever children exist at that
// moment. The steps work on separate paths.
void ApplyMainSceneLooks(engine::Scene& scene) {
    LayOutScanner(scene);
    LayOutVideoControls(scene);
    LayOutContent3d(scene);
    LayOutLeads(scene);
    LayOutAccounts(scene);
    LayOutMenus(scene);
    LayOutOverlays(scene);
}

}  // namespace scenes

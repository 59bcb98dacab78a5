/*
 * Tests the custom invoice layout editor, a modal dialog that reads the stored layout record from
 * the config table, normalises it, writes it back, and then stores each control change at once.
 * Its preview canvas draws the page scaled by SCALE: the letterhead image at the back, two dashed
 * margin guides and a draggable "Generated by" marker. The fixture opens the dialog from a button
 * on a themed root, waits until it holds the grab, and offers helpers that read canvas
 * coordinates, move sliders through Tk's own set command and synthesise press, motion and release
 * events. Recording dialogs, a fake print spooler and an opener stub stand in for message boxes,
 * printing and the file viewer. stored_record re-reads the database after each step, so tests
 * compare what was actually saved.
 */
#include "app/ui/settings/custom_layout_dialog.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/custom_layout.h"
#include "app/db/database.h"
#include "app/platform/fonts.h"
#include "app/printing/block_images.h"
#include "app/printing/constants.h"
#include "app/printing/print_settings.h"
#include "app/raster/image.h"
#include "app/ui/styles.h"
#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/widget.h"
#include "tests/support/fake_spooler.h"
#include "tests/support/opener_stub.h"
#include "tests/support/process.h"
#include "tests/support/temp_data_dir.h"
#include "tests/ui/recording_dialogs.h"
#include "tests/ui/ui_test_support.h"

namespace ostrac {
namespace {

namespace fs = std::filesystem;
using custom_layout::CustomLayoutConfig;
using custom_layout_preview::PREVIEW_HEIGHT;
using custom_layout_preview::PREVIEW_WIDTH;
using custom_layout_preview::SCALE;
using Strings = std::vector<std::string>;

// Opaque red used for the letterhead band; preview checks look for its "220 20 20" triple.
constexpr raster::Color RED{220, 20, 20, 255};

// stbi_write_png takes the row stride in bytes and returns zero on failure; a failure is reported,
// but the path is still returned so the caller carries on.
fs::path write_png(const fs::path& path, const raster::Image& image) {
  const int ok = stbi_write_png(path.c_str(), image.width(), image.height(), image.channels(), image.pixels().data(),
                                static_cast<int>(image.stride()));
  EXPECT_NE(ok, 0) << path;
  return path;
}

// A letterhead: a red band across the top fifth, the rest transparent (a green that must not show).
raster::Image letterhead(int width = 620, int height = 877) {
  // The fill is green with zero alpha, fully transparent, so any green in the preview would mean
  // alpha was ignored. With the default height, 877 / 5 = 175 rows are painted red.
  raster::Image image(width, height, raster::PixelFormat::Rgba, raster::Color{0, 255, 0, 0});
  for (int y = 0; y < height / 5; ++y) {
    for (int x = 0; x < width; ++x) image.set_pixel(x, y, RED);
  }
  return image;
}

// Returns a null record when nothing is stored, so tests can index it and see null members;
// otherwise the stored text is parsed.
CustomLayoutConfig stored_record() {
  const std::optional<std::string> text = database::get_config(custom_layout::CONFIG_KEY);
  if (!text) return nullptr;
  return CustomLayoutConfig::parse(*text);
}

// Keys come in the order items() yields them, so tests compare both the key set and its order, not
// only the values.
Strings keys_of(const CustomLayoutConfig& record) {
  Strings keys;
  for (const auto& [key, value] : record.items()) keys.push_back(key);
  return keys;
}

class CustomLayoutDialogTest : public testing::DataDirTest {
 protected:
  // The text size and default marker position are read once here because several tests derive
  // expected marker geometry from them.
  CustomLayoutDialogTest() {
    interp.set_dialogs(dialogs);
    styles::apply_theme(main);
    interp.call({"wm", "geometry", ".", "700x500+0+0"});
    // The opener is packed and the root updated so it is on screen before any test opens the
    // dialog from it.
    opener.pack();
    interp.update();
    text_width = custom_layout::generated_by_text_size().first;
    text_height = custom_layout::generated_by_text_size().second;
    default_position = custom_layout::default_generated_by_position();
  }

  // Any dialog still open is closed first so its grab is released; the final update lets Tk finish
  // destroying windows before the interpreter goes.
  ~CustomLayoutDialogTest() override {
    if (dialog && dialog->modal().window().exists()) dialog->modal().close();
    dialog.reset();
    interp.update();
  }

  void store(const CustomLayoutConfig& record) { database::set_config(custom_layout::CONFIG_KEY, record.dump()); }

  // Opens the editor, waits for its grab (it is mapped then) and lets it lay out.
  void open() {
    dialog = CustomLayoutDialog::open(opener);
    ASSERT_TRUE(dialog);
    // The extra update after the grab lets pending geometry and redraw events run, so canvas
    // coordinates read afterwards are final.
    ASSERT_TRUE(testing::pump_until([&] { return grab_current() == dialog->modal().path(); }));
    interp.update();
  }

  std::string grab_current() { return interp.call({"grab", "current"}).str(); }
  const tk::Canvas& canvas() const { return dialog->preview().canvas(); }
  // Asks the ttk widget whether it shows as selected, which is what the user sees, rather than
  // reading its variable's raw value.
  bool selected(const tk::Widget& check) const { return check.call({"instate", "selected"}).as_bool(); }
  std::string margin_label(const CustomLayoutDialog::MarginRow& row) const { return row.value_label.cget("-text").str(); }
  double slider(const CustomLayoutDialog::MarginRow& row) const { return row.scale.call({"get"}).as_double(); }
  // Sets a slider as the user's drag does: Tk clamps to the range and runs the command.
  void move_slider(const CustomLayoutDialog::MarginRow& row, double value) const { row.scale.call({"set", value}); }

  // Each guide is a line item tagged "guide"; its two y values must match, and only that y is
  // collected, in canvas order, top guide first in these tests.
  std::vector<double> guide_ys() const {
    std::vector<double> ys;
    for (const std::string& item : canvas().call({"find", "withtag", "guide"}).strings()) {
      const std::vector<double> line = canvas().coords(item);
      EXPECT_EQ(line.at(1), line.at(3));
      ys.push_back(line.at(1));
    }
    return ys;
  }
  std::vector<double> marker_rect() const { return canvas().coords(*dialog->preview().marker_id()); }
  std::vector<double> marker_label() const { return canvas().coords(*dialog->preview().marker_text_id()); }
  // Counts every Tk image in the interpreter, so a photo leaked by a redraw shows as a larger
  // count.
  int image_names() { return static_cast<int>(interp.call({"image", "names"}).strings().size()); }
  Strings images_on_canvas() const {
    Strings names;
    for (const std::string& item : canvas().call({"find", "all"}).strings()) {
      if (canvas().call({"type", item}).str() == "image") names.push_back(canvas().call({"itemcget", item, "-image"}).str());
    }
    return names;
  }
  // Returns "no background" unless exactly one image item is on the canvas; otherwise the photo's
  // "get x y" yields the pixel as "r g b".
  std::string preview_pixel(int x, int y) {
    const Strings names = images_on_canvas();
    if (names.size() != 1) return "no background";
    return interp.call({names[0], "get", x, y}).str();
  }

  // Events are generated on the canvas itself with widget-relative coordinates, carrying the same
  // -state on motion and release as a held-button drag.
  void press(double x, double y) { canvas().generate("<ButtonPress-1>", {{"-x", x}, {"-y", y}, {"-button", 1}}); }
  void motion(double x, double y) { canvas().generate("<Motion>", {{"-x", x}, {"-y", y}, {"-state", 256}}); }
  void release(double x, double y) {
    canvas().generate("<ButtonRelease-1>", {{"-x", x}, {"-y", y}, {"-button", 1}, {"-state", 256}});
  }
  // The path passes through the midpoint so two motion events arrive between press and release.
  void drag(double from_x, double from_y, double to_x, double to_y) {
    press(from_x, from_y);
    motion((from_x + to_x) / 2, (from_y + to_y) / 2);
    motion(to_x, to_y);
    release(to_x, to_y);
  }
  // The label is drawn at this centre, so a press here lands on both the box and its text.
  std::pair<double, double> marker_centre() const {
    const std::vector<double> rect = marker_rect();
    return {(rect[0] + rect[2]) / 2, (rect[1] + rect[3]) / 2};
  }

  // The answer is queued before invoking, since the upload command opens the file dialog
  // synchronously.
  void upload(const fs::path& file) {
    dialogs->answer_open_file(file);
    dialog->upload_button().call({"invoke"});
  }

  tk::Interpreter interp;
  tk::Widget main = tk::root(interp);
  tk::Widget opener = tk::button(main, {{"-text", "Open Custom Layout Editor..."}});
  std::shared_ptr<testing::RecordingDialogs> dialogs = std::make_shared<testing::RecordingDialogs>();
  testing::FakeSpooler spooler;
  // Installs the fake spooler for the fixture's lifetime so demo printing reaches it; declared
  // after the spooler it refers to.
  testing::ScopedSpooler scoped_spooler{spooler};
  testing::OpenerStub viewer;
  std::shared_ptr<CustomLayoutDialog> dialog;
  int text_width = 0;
  int text_height = 0;
  std::pair<int, int> default_position;
};

// SCALE maps page pixels to preview pixels: 360 / 1240 ≈ 0.2903, and the page's 1754 height gives
// 1754 × 0.2903 ≈ 509.2, so the preview is 509 high.
TEST(CustomLayoutPreviewConstants, ThePreviewHasThePagesProportions) {
  EXPECT_EQ(PREVIEW_WIDTH, 360);
  EXPECT_EQ(PREVIEW_HEIGHT, 509);
  EXPECT_DOUBLE_EQ(SCALE, 360.0 / 1240.0);
}

TEST_F(CustomLayoutDialogTest, WithNothingStoredOpensOnTheDefaultsAndStoresThem) {
  ASSERT_FALSE(database::get_config(custom_layout::CONFIG_KEY));
  open();
  const std::string path = dialog->modal().path();
  EXPECT_EQ(interp.call({"wm", "title", path}).str(), "Custom Invoice Layout");
  EXPECT_EQ(interp.call({"wm", "transient", path}).str(), ".");
  // The minimum size is smaller than the 640×820 size the dialog opens at.
  EXPECT_EQ(interp.call({"wm", "minsize", path}).str(), "560 640");
  EXPECT_EQ(dialog->modal().window().width(), 640);
  EXPECT_EQ(dialog->modal().window().height(), 820);

  // Label texts in widget order, including each margin row's value label, both "50" by default.
  EXPECT_EQ(testing::texts_of_class(dialog->body(), "TLabel"),
            (Strings{"Print invoices on your own letterhead instead of the app's own header/footer — upload an image "
                     "(e.g. a scanned or designed page with your logo and office addresses already on it), turn off "
                     "whichever pieces below would otherwise duplicate what's on it, and set margins so the invoice's "
                     "own content starts and ends clear of what's already printed.",
                     "Background Image", "Not set.", "Show on the printed invoice", "Margins (in px, on a 1240×1754 page)",
                     "Top margin", "50", "Bottom margin", "50", "Page Preview — drag \"Generated by\" to reposition it"}));
  EXPECT_EQ(testing::texts_of_class(dialog->body(), "TCheckbutton"),
            (Strings{"Use a custom layout for printed invoices", "Logo", "Company Name",
                     "Address / Phone / Email / Website", "Payment Account Details", "Line under the header",
                     "Line above the footer"}));
  EXPECT_EQ(testing::texts_of_class(dialog->body(), "TButton"),
            (Strings{"Upload Image...", "Remove Image", "Generate Demo Invoice", "Reset to Default", "Close"}));
  EXPECT_EQ(dialog->upload_button().cget("-style").str(), "Brand.TButton");
  EXPECT_EQ(dialog->demo_button().cget("-style").str(), "Brand.TButton");

  EXPECT_FALSE(selected(dialog->enabled_checkbutton()));
  for (const tk::Widget& check : dialog->show_checkbuttons()) EXPECT_TRUE(selected(check)) << check.path();
  EXPECT_EQ(margin_label(dialog->top_margin()), "50");
  EXPECT_EQ(margin_label(dialog->bottom_margin()), "50");
  EXPECT_EQ(slider(dialog->top_margin()), 50);
  EXPECT_EQ(dialog->bg_status_var().text(), "Not set.");

  EXPECT_EQ(canvas().cget("-width").as_int(), 360);
  EXPECT_EQ(canvas().cget("-height").as_int(), 509);
  EXPECT_EQ(canvas().cget("-background").str(), "white");
  EXPECT_EQ(images_on_canvas().size(), 0u);
  const std::vector<double> guides = guide_ys();
  ASSERT_EQ(guides.size(), 2u);
  // The top guide sits at 50 × 360 / 1240 ≈ 14.516; the bottom one at 509 − 14.516 = 494.484.
  EXPECT_NEAR(guides[0], 14.516, 0.001);
  EXPECT_NEAR(guides[1], 494.484, 0.001);
  const std::string guide = canvas().call({"find", "withtag", "guide"}).strings().at(0);
  EXPECT_EQ(canvas().call({"itemcget", guide, "-dash"}).str(), "4 2");
  EXPECT_EQ(canvas().call({"itemcget", guide, "-fill"}).str(), "#2563eb");

  // The marker at the default position, its label centred on it.
  const std::vector<double> rect = marker_rect();
  // The marker's top-left is the default page position times SCALE, and its size is the text size
  // in page pixels times SCALE.
  EXPECT_DOUBLE_EQ(rect[0], default_position.first * SCALE);
  EXPECT_DOUBLE_EQ(rect[1], default_position.second * SCALE);
  EXPECT_NEAR(rect[2] - rect[0], text_width * SCALE, 1e-9);
  EXPECT_NEAR(rect[3] - rect[1], text_height * SCALE, 1e-9);
  EXPECT_EQ(canvas().call({"itemcget", *dialog->preview().marker_text_id(), "-text"}).str(), "Generated by...");
  const auto [cx, cy] = marker_centre();
  EXPECT_NEAR(marker_label()[0], cx, 1e-9);
  EXPECT_NEAR(marker_label()[1], cy, 1e-9);

  // Opening with nothing stored writes the default record, with its keys in the same order.
  const CustomLayoutConfig stored = stored_record();
  EXPECT_EQ(keys_of(stored), keys_of(custom_layout::default_layout()));
  EXPECT_EQ(stored, custom_layout::default_layout());
  EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(CustomLayoutDialogTest, EveryControlStoresAtOnce) {
  open();
  // The marker's item id is kept to check at the end that the checkboxes did not recreate the
  // marker.
  const std::int64_t marker = *dialog->preview().marker_id();

  dialog->enabled_checkbutton().call({"invoke"});
  EXPECT_EQ(stored_record()["enabled"], true);
  const char* keys[] = {"show_logo", "show_company_name", "show_contact", "show_bank_details", "show_header_rule",
                        "show_footer_rule"};
  // Each invoke turns one switch off; the next key still being true shows each click changes only
  // its own key.
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    dialog->show_checkbuttons()[i].call({"invoke"});
    const CustomLayoutConfig stored = stored_record();
    EXPECT_EQ(stored[keys[i]], false) << keys[i];
    if (i + 1 < std::size(keys)) {
      EXPECT_EQ(stored[keys[i + 1]], true) << keys[i + 1];
    }
  }
  // The switches leave the preview alone.
  EXPECT_EQ(*dialog->preview().marker_id(), marker);

  // 73.6 is rounded to the integer 74, stored as an integer, and the guide moves to 74 × SCALE ≈
  // 21.48.
  move_slider(dialog->top_margin(), 73.6);
  EXPECT_EQ(margin_label(dialog->top_margin()), "74");
  CustomLayoutConfig stored = stored_record();
  EXPECT_TRUE(stored["top_margin_px"].is_number_integer());
  EXPECT_EQ(stored["top_margin_px"], 74);
  EXPECT_NEAR(guide_ys()[0], 74 * SCALE, 1e-9);

  // A zero bottom margin puts the lower guide on the preview's bottom edge at 509.
  move_slider(dialog->bottom_margin(), 0);
  EXPECT_EQ(margin_label(dialog->bottom_margin()), "0");
  EXPECT_EQ(stored_record()["bottom_margin_px"], 0);
  EXPECT_DOUBLE_EQ(guide_ys()[1], 509);
  // Halves go to the even neighbour, as the printing's rounding does.
  move_slider(dialog->bottom_margin(), 12.5);
  EXPECT_EQ(stored_record()["bottom_margin_px"], 12);
  move_slider(dialog->bottom_margin(), 13.5);
  EXPECT_EQ(stored_record()["bottom_margin_px"], 14);
  EXPECT_EQ(margin_label(dialog->bottom_margin()), "14");

  stored = stored_record();
  EXPECT_EQ(keys_of(stored), keys_of(custom_layout::default_layout()));
  // After all changes the dialog's in-memory config equals the stored record.
  EXPECT_EQ(stored, dialog->config());
  EXPECT_TRUE(dialogs->calls().empty());
}

// Each case stores one value in both margins and opens the editor: 640 and 1754 clamp to 500, −5
// to 0, halves round to the even neighbour, and a string or null falls back to 50. The "extra" key
// survives the rewrite unchanged.
TEST_F(CustomLayoutDialogTest, OpeningClampsRoundsAndStoresEachMarginSoLabelSliderGuideAndPrintAgree) {
  struct Case {
    CustomLayoutConfig stored;
    int opened;  // shown, slider, stored and printed
  };
  const Case cases[] = {{640, 500}, {-5, 0}, {12.5, 12}, {13.5, 14}, {1754, 500}, {73, 73}, {"wide", 50}, {nullptr, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.dump());
    CustomLayoutConfig record = custom_layout::default_layout();
    record["top_margin_px"] = c.stored;
    record["bottom_margin_px"] = c.stored;
    record["extra"] = "kept";
    store(record);
    open();
    for (const auto* row : {&dialog->top_margin(), &dialog->bottom_margin()}) {
      EXPECT_EQ(margin_label(*row), std::to_string(c.opened));
      EXPECT_EQ(slider(*row), c.opened);
    }
    // The expected record is the stored input with both margins replaced by the opened value.
    record["top_margin_px"] = c.opened;
    record["bottom_margin_px"] = c.opened;
    const CustomLayoutConfig stored = stored_record();
    EXPECT_EQ(stored, record);
    EXPECT_TRUE(stored["top_margin_px"].is_number_integer());
    EXPECT_EQ(dialog->config(), record);
    // read_values is what printing reads, so the printed margins must match the label, slider and
    // guides.
    const custom_layout::LayoutValues printed = custom_layout::read_values(stored);
    EXPECT_EQ(printed.top_margin_px, c.opened);
    EXPECT_EQ(printed.bottom_margin_px, c.opened);
    const std::vector<double> guides = guide_ys();
    ASSERT_EQ(guides.size(), 2u);
    EXPECT_NEAR(guides[0], c.opened * SCALE, 1e-9);
    // The bottom guide is the preview height minus the scaled margin, e.g. 500 gives 509 − 145.16
    // = 363.84.
    EXPECT_NEAR(guides[1], PREVIEW_HEIGHT - c.opened * SCALE, 1e-9);
    // Closing between cases lets the next open build a fresh dialog from the newly stored record.
    dialog->close_button().call({"invoke"});
    interp.update();
  }
}

// Switch values of other types are judged by truth: "yes" and 2 count as on; 0, "", null and an
// empty array as off; the erased footer-rule key takes its default, on.
TEST_F(CustomLayoutDialogTest, SwitchesOpenByTheirTruthAsTheyPrint) {
  CustomLayoutConfig record = custom_layout::default_layout();
  record["enabled"] = "yes";
  record["show_logo"] = 0;
  record["show_company_name"] = "";
  record["show_contact"] = nullptr;
  record["show_bank_details"] = CustomLayoutConfig::array();
  record["show_header_rule"] = 2;
  record.erase("show_footer_rule");
  store(record);
  open();
  EXPECT_TRUE(selected(dialog->enabled_checkbutton()));
  const bool expected[] = {false, false, false, false, true, true};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(selected(dialog->show_checkbuttons()[i]), expected[i]) << i;
  }
}

TEST_F(CustomLayoutDialogTest, UploadShowsTheLetterheadOnWhiteAndRemoveDeletesIt) {
  open();
  // The source has an upper-case extension and sits outside the copy folder; the copy is made
  // under a fixed name with a lower-case ".png", and the stored path points at the copy, not the
  // source.
  const fs::path source = write_png(data_dir() / "Letterhead.PNG", letterhead());
  upload(source);
  const fs::path copy = data_dir() / "custom_layout" / "background.png";
  ASSERT_TRUE(dialogs->calls_of("error").empty()) << dialogs->calls_of("error").at(0).message;
  const testing::DialogCall asked = dialogs->calls_of("open_file").at(0);
  EXPECT_EQ(asked.request.title, "Choose a background/letterhead image");
  ASSERT_EQ(asked.request.file_types.size(), 1u);
  EXPECT_EQ(asked.request.file_types[0].label, "Image files");
  EXPECT_EQ(asked.request.parent, dialog->modal().path());
  EXPECT_FALSE(asked.request.initial_dir.empty());

  EXPECT_TRUE(fs::exists(copy));
  EXPECT_EQ(dialog->bg_status_var().text(), "Current: " + copy.string());
  EXPECT_EQ(stored_record()["background_image_path"], copy.string());
  EXPECT_EQ(dialog->config()["background_image_path"], copy.string());
  // The letterhead under the guides and the marker, stretched over the whole preview.
  EXPECT_EQ(canvas().call({"type", canvas().call({"find", "all"}).strings().at(0)}).str(), "image");
  ASSERT_EQ(images_on_canvas().size(), 1u);
  const std::string photo = images_on_canvas()[0];
  EXPECT_EQ(interp.call({"image", "width", photo}).as_int(), 360);
  EXPECT_EQ(interp.call({"image", "height", photo}).as_int(), 509);
  // Preview row 40 lies inside the band, which covers the top fifth, about 101 of 509 rows. Row
  // 300 is transparent in the source and must read as white with no transparency set on the photo.
  EXPECT_EQ(preview_pixel(180, 40), "220 20 20");
  EXPECT_EQ(preview_pixel(180, 300), "255 255 255") << "a transparent area shows as paper, not its stored colour";
  EXPECT_FALSE(interp.call({photo, "transparency", "get", 180, 300}).as_bool());

  // Remove deletes only the copy, never the chosen source, clears the stored path and deletes the
  // photo from the interpreter.
  dialog->remove_button().call({"invoke"});
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(fs::exists(source));
  EXPECT_EQ(dialog->bg_status_var().text(), "Not set.");
  EXPECT_TRUE(stored_record()["background_image_path"].is_null());
  EXPECT_TRUE(images_on_canvas().empty());
  const Strings names = interp.call({"image", "names"}).strings();
  EXPECT_EQ(std::find(names.begin(), names.end(), photo), names.end()) << "the photo went with the background";

  // Remove with nothing set asks and reports nothing.
  dialog->remove_button().call({"invoke"});
  EXPECT_EQ(dialog->bg_status_var().text(), "Not set.");
  EXPECT_TRUE(dialogs->calls_of("error").empty());
  EXPECT_TRUE(dialogs->calls_of("yes_no").empty());
}

TEST_F(CustomLayoutDialogTest, ACancelledOrUnfitChoiceChangesNothing) {
  open();
  const CustomLayoutConfig before = stored_record();
  // A null answer is a cancelled file dialog: no error, and the record stays as it was.
  dialogs->answer_open_file(std::nullopt);
  dialog->upload_button().call({"invoke"});
  EXPECT_TRUE(dialogs->calls_of("error").empty());
  EXPECT_EQ(stored_record(), before);

  // A file named .gif is refused with an error parented to the editor, and nothing is copied or
  // stored.
  std::ofstream(data_dir() / "letterhead.gif") << "GIF89a";
  upload(data_dir() / "letterhead.gif");
  ASSERT_EQ(dialogs->calls_of("error").size(), 1u);
  EXPECT_EQ(dialogs->calls_of("error")[0].title, "Invalid file");
  EXPECT_EQ(dialogs->calls_of("error")[0].message, "Choose a PNG or JPG image.");
  EXPECT_EQ(dialogs->calls_of("error")[0].parent, dialog->modal().path());
  EXPECT_EQ(stored_record(), before);
  EXPECT_FALSE(fs::exists(data_dir() / "custom_layout" / "background.gif"));
  EXPECT_EQ(dialog->bg_status_var().text(), "Not set.");
}

// A file that only has a .jpg name is accepted and copied, but it cannot be decoded, so the
// preview shows no image; redraws from the slider still draw the guides and marker, and no error
// box appears.
TEST_F(CustomLayoutDialogTest, ACorruptLetterheadShowsNoBackgroundAndNoError) {
  open();
  std::ofstream(data_dir() / "scan.jpg") << "not really a jpeg";
  upload(data_dir() / "scan.jpg");
  const fs::path copy = data_dir() / "custom_layout" / "background.jpg";
  EXPECT_EQ(dialog->bg_status_var().text(), "Current: " + copy.string());
  EXPECT_TRUE(images_on_canvas().empty());
  for (int step = 0; step < 5; ++step) move_slider(dialog->top_margin(), 60 + step);
  EXPECT_TRUE(images_on_canvas().empty());
  EXPECT_EQ(guide_ys().size(), 2u);
  EXPECT_TRUE(dialog->preview().marker_id());
  EXPECT_TRUE(dialogs->calls().size() == 1u) << "only the file dialog";

  // A letterhead file deleted behind the editor's back: no background either.
  upload(write_png(data_dir() / "good.png", letterhead()));
  ASSERT_EQ(images_on_canvas().size(), 1u);
  // Deleting the copy from disk takes effect on the next redraw, here triggered by a slider move.
  fs::remove(data_dir() / "custom_layout" / "background.png");
  move_slider(dialog->top_margin(), 90);
  EXPECT_TRUE(images_on_canvas().empty());
  EXPECT_TRUE(dialogs->calls_of("error").empty());
}

TEST_F(CustomLayoutDialogTest, RedrawsReuseOnePhotoAndFollowAReplacedFile) {
  open();
  upload(write_png(data_dir() / "first.png", letterhead()));
  const Strings first = images_on_canvas();
  ASSERT_EQ(first.size(), 1u);
  const int names = image_names();
  // A hundred slider moves each redraw the preview; an unchanged image count and name show the
  // same photo is reused.
  for (int step = 0; step < 100; ++step) move_slider(dialog->top_margin(), step);
  EXPECT_EQ(image_names(), names);
  EXPECT_EQ(images_on_canvas(), first);

  // The same path with new content: the preview follows it.
  raster::Image blue(300, 400, raster::PixelFormat::Rgb, raster::Color{10, 40, 200, 255});
  upload(write_png(data_dir() / "second.png", blue));
  EXPECT_EQ(preview_pixel(180, 40), "10 40 200");
  EXPECT_EQ(preview_pixel(180, 300), "10 40 200");
  EXPECT_EQ(image_names(), names);
}

TEST_F(CustomLayoutDialogTest, APressOffTheMarkerNeverDrags) {
  open();
  const std::vector<double> before = marker_rect();
  const double guide = guide_ys()[0];
  const double empty_y = (guide + before[1]) / 2;
  // Presses on the top guide, in empty space halfway between that guide and the marker's top, and
  // 3 pixels up and left of the marker's corner; none may start a drag or store a position.
  const std::pair<double, double> presses[] = {{100, guide}, {20, empty_y}, {before[0] - 3, before[1] - 3}};
  for (const auto& [x, y] : presses) {
    drag(x, y, x + 40, y + 60);
    EXPECT_EQ(marker_rect(), before) << x << "," << y;
    EXPECT_FALSE(dialog->preview().dragging());
  }
  // The default record leaves both position keys null until a press on the marker is released.
  EXPECT_TRUE(stored_record()["generated_by_x"].is_null());
  EXPECT_TRUE(stored_record()["generated_by_y"].is_null());
}

TEST_F(CustomLayoutDialogTest, TheMarkerDragsAndStoresOnRelease) {
  open();
  const std::vector<double> start = marker_rect();
  const auto [cx, cy] = marker_centre();
  press(cx, cy);
  // A press inside the marker starts dragging; each motion shifts the box by the exact pointer
  // delta, keeps its size and re-centres the label.
  EXPECT_TRUE(dialog->preview().dragging());
  motion(cx - 50, cy - 200);
  std::vector<double> moved = marker_rect();
  EXPECT_NEAR(moved[0], start[0] - 50, 1e-9);
  EXPECT_NEAR(moved[1], start[1] - 200, 1e-9);
  EXPECT_NEAR(moved[2] - moved[0], start[2] - start[0], 1e-9);
  EXPECT_NEAR(marker_label()[0], (moved[0] + moved[2]) / 2, 1e-9);
  EXPECT_NEAR(marker_label()[1], (moved[1] + moved[3]) / 2, 1e-9);
  EXPECT_TRUE(stored_record()["generated_by_x"].is_null()) << "nothing is stored while moving";

  release(cx - 50, cy - 200);
  // On release the preview top-left is turned back into page pixels by dividing by SCALE and then
  // clamped; the marker is redrawn from that stored page position.
  const auto expected = custom_layout::clamp_generated_by_position(moved[0] / SCALE, moved[1] / SCALE);
  CustomLayoutConfig stored = stored_record();
  EXPECT_EQ(stored["generated_by_x"], expected.first);
  EXPECT_EQ(stored["generated_by_y"], expected.second);
  EXPECT_DOUBLE_EQ(marker_rect()[0], expected.first * SCALE);
  EXPECT_DOUBLE_EQ(marker_rect()[1], expected.second * SCALE);

  // Motion and release without a press do nothing.
  motion(10, 10);
  release(10, 10);
  EXPECT_EQ(stored_record(), stored);

  // The label starts a drag just the same.
  const std::vector<double> label = marker_label();
  drag(label[0], label[1], label[0] + 30, label[1] + 20);
  stored = stored_record();
  // A 30-pixel preview move is 30 / SCALE ≈ 103.3 page pixels; the tolerance of 1 allows for
  // rounding to whole page pixels.
  EXPECT_NEAR(stored["generated_by_x"].get<double>(), expected.first + 30 / SCALE, 1.0);
  EXPECT_NEAR(stored["generated_by_y"].get<double>(), expected.second + 20 / SCALE, 1.0);
}

TEST_F(CustomLayoutDialogTest, ClicksWithoutMotionNeverMoveTheMarker) {
  open();
  const auto [cx, cy] = marker_centre();
  // Each press and release with no motion between must store the default position exactly; the
  // 0.4-pixel offsets change where the press lands but must not move the marker.
  for (int click = 0; click < 10; ++click) {
    press(cx + 0.4 * click, cy);
    release(cx + 0.4 * click, cy);
    const CustomLayoutConfig stored = stored_record();
    EXPECT_EQ(stored["generated_by_x"], default_position.first) << "click " << click;
    EXPECT_EQ(stored["generated_by_y"], default_position.second) << "click " << click;
  }
  // From a stored position as well, whatever its fraction in preview pixels.
  CustomLayoutConfig record = custom_layout::default_layout();
  // 333 and 777 scale to fractional preview coordinates (333 × SCALE ≈ 96.68); ten click pairs
  // must leave both values exactly as stored.
  record["generated_by_x"] = 333;
  record["generated_by_y"] = 777;
  dialog->close_button().call({"invoke"});
  store(record);
  open();
  for (int click = 0; click < 10; ++click) {
    const auto [x, y] = marker_centre();
    press(x, y);
    release(x, y);
  }
  EXPECT_EQ(stored_record()["generated_by_x"], 333);
  EXPECT_EQ(stored_record()["generated_by_y"], 777);
}

TEST_F(CustomLayoutDialogTest, DragsPastEachEdgeKeepTheWholeLineOnThePage) {
  open();
  struct Case {
    const char* edge;
    double dx;
    double dy;
  };
  // Each case drags far past one edge or corner, starting from where the previous case left the
  // marker.
  const Case cases[] = {{"left", -2000, 0}, {"right", 2000, 0}, {"top", 0, -2000}, {"bottom", 0, 2000},
                        {"top left", -900, -900}, {"bottom right", 900, 900}};
  for (const Case& c : cases) {
    const auto [cx, cy] = marker_centre();
    press(cx, cy);
    motion(cx + c.dx, cy + c.dy);
    // The box, outline included, stays inside the preview.
    const std::vector<double> rect = marker_rect();
    // During motion the box is clamped with its 1-pixel outline inside the preview: left and top
    // edges at 1, right and bottom at width − 1 and height − 1.
    EXPECT_GE(rect[0] - 1, -1e-9) << c.edge;
    EXPECT_GE(rect[1] - 1, -1e-9) << c.edge;
    EXPECT_LE(rect[2] + 1, PREVIEW_WIDTH + 1e-9) << c.edge;
    EXPECT_LE(rect[3] + 1, PREVIEW_HEIGHT + 1e-9) << c.edge;
    if (c.dx < 0) {
      EXPECT_NEAR(rect[0], 1, 1e-9) << c.edge;
    }
    if (c.dx > 0) {
      EXPECT_NEAR(rect[2], PREVIEW_WIDTH - 1, 1e-9) << c.edge;
    }
    if (c.dy < 0) {
      EXPECT_NEAR(rect[1], 1, 1e-9) << c.edge;
    }
    if (c.dy > 0) {
      EXPECT_NEAR(rect[3], PREVIEW_HEIGHT - 1, 1e-9) << c.edge;
    }
    release(cx + c.dx, cy + c.dy);

    const CustomLayoutConfig stored = stored_record();
    const int x = stored["generated_by_x"].get<int>();
    const int y = stored["generated_by_y"].get<int>();
    EXPECT_GE(x, 0) << c.edge;
    EXPECT_GE(y, 0) << c.edge;
    // The stored page position keeps the whole text box on the page.
    EXPECT_LE(x + text_width, custom_layout::PAGE_WIDTH_PX) << c.edge;
    EXPECT_LE(y + text_height, custom_layout::PAGE_HEIGHT_PX) << c.edge;
    // Redrawn at the stored place, still at the edge.
    EXPECT_DOUBLE_EQ(marker_rect()[0], x * SCALE) << c.edge;
    EXPECT_DOUBLE_EQ(marker_rect()[1], y * SCALE) << c.edge;
    // After release the marker is redrawn from the stored page position, so the far edges are only
    // within half a preview pixel of where the drag left them.
    if (c.dx > 0) {
      EXPECT_NEAR(marker_rect()[2], PREVIEW_WIDTH - 1, 0.5) << c.edge;
    }
    if (c.dy > 0) {
      EXPECT_NEAR(marker_rect()[3], PREVIEW_HEIGHT - 1, 0.5) << c.edge;
    }
  }
}

TEST_F(CustomLayoutDialogTest, AStoredPositionIsDrawnAsStoredAndOnlyAPairCounts) {
  struct Case {
    CustomLayoutConfig x;
    CustomLayoutConfig y;
    bool stored;
  };
  // A position is used only when both values are set; a lone value falls back to the default
  // drawing. Opening leaves the record as stored, even for the off-page pair 5000, −300, which is
  // drawn where it says.
  const Case cases[] = {{100, 200, true}, {100, nullptr, false}, {nullptr, 200, false}, {5000, -300, true}};
  for (const Case& c : cases) {
    CustomLayoutConfig record = custom_layout::default_layout();
    record["generated_by_x"] = c.x;
    record["generated_by_y"] = c.y;
    store(record);
    open();
    const double x = c.stored ? c.x.get<double>() : default_position.first;
    const double y = c.stored ? c.y.get<double>() : default_position.second;
    EXPECT_DOUBLE_EQ(marker_rect()[0], x * SCALE) << c.x << "," << c.y;
    EXPECT_DOUBLE_EQ(marker_rect()[1], y * SCALE) << c.x << "," << c.y;
    EXPECT_EQ(stored_record(), record);
    dialog->close_button().call({"invoke"});
    interp.update();
  }
}

// Reset asks first: "no" leaves the record and the controls as they were; "yes" restores every
// default, drops the extra key and keeps only the background image path, which leaves 12 keys.
TEST_F(CustomLayoutDialogTest, ResetAsksFirstThenRestoresTheDefaultsButKeepsTheImage) {
  CustomLayoutConfig record = custom_layout::default_layout();
  record["extra"] = "kept until a reset";
  store(record);
  open();
  upload(write_png(data_dir() / "head.png", letterhead()));
  const std::string image = (data_dir() / "custom_layout" / "background.png").string();
  dialog->enabled_checkbutton().call({"invoke"});
  dialog->show_checkbuttons()[0].call({"invoke"});
  dialog->show_checkbuttons()[5].call({"invoke"});
  move_slider(dialog->top_margin(), 200);
  move_slider(dialog->bottom_margin(), 300);
  const auto [cx, cy] = marker_centre();
  drag(cx, cy, cx - 100, cy - 100);
  const CustomLayoutConfig changed = stored_record();
  ASSERT_FALSE(changed["generated_by_x"].is_null());
  EXPECT_EQ(changed["extra"], "kept until a reset");

  dialogs->answer_yes_no(false);
  dialog->reset_button().call({"invoke"});
  const testing::DialogCall question = dialogs->calls_of("yes_no").at(0);
  EXPECT_EQ(question.title, "Confirm");
  EXPECT_EQ(question.message,
            "Reset all custom layout settings to their defaults? Your uploaded image stays, if you have one.");
  EXPECT_EQ(question.parent, dialog->modal().path());
  EXPECT_EQ(stored_record(), changed);
  EXPECT_EQ(margin_label(dialog->top_margin()), "200");
  EXPECT_TRUE(selected(dialog->enabled_checkbutton()));

  dialogs->answer_yes_no(true);
  dialog->reset_button().call({"invoke"});
  CustomLayoutConfig expected = custom_layout::default_layout();
  expected["background_image_path"] = image;
  const CustomLayoutConfig stored = stored_record();
  EXPECT_EQ(stored, expected);
  EXPECT_EQ(keys_of(stored).size(), 12u);
  EXPECT_EQ(dialog->config(), expected);
  EXPECT_TRUE(fs::exists(image));
  EXPECT_EQ(dialog->bg_status_var().text(), "Current: " + image);
  EXPECT_EQ(images_on_canvas().size(), 1u);
  EXPECT_FALSE(selected(dialog->enabled_checkbutton()));
  for (const tk::Widget& check : dialog->show_checkbuttons()) EXPECT_TRUE(selected(check)) << check.path();
  for (const auto* row : {&dialog->top_margin(), &dialog->bottom_margin()}) {
    EXPECT_EQ(margin_label(*row), "50");
    EXPECT_EQ(slider(*row), 50);
  }
  EXPECT_NEAR(guide_ys()[0], 50 * SCALE, 1e-9);
  EXPECT_DOUBLE_EQ(marker_rect()[0], default_position.first * SCALE);
  EXPECT_DOUBLE_EQ(marker_rect()[1], default_position.second * SCALE);
  // Every queued answer was used, so neither dialog call was skipped.
  EXPECT_EQ(dialogs->unused_answers(), 0u);
}

// Close releases the grab and destroys the window without storing anything; a new open builds a
// new toplevel and rebuilds every control from the stored record.
TEST_F(CustomLayoutDialogTest, CloseReleasesTheGrabAndReopeningShowsWhatWasStored) {
  open();
  dialog->enabled_checkbutton().call({"invoke"});
  dialog->show_checkbuttons()[2].call({"invoke"});
  move_slider(dialog->bottom_margin(), 222);
  const auto [cx, cy] = marker_centre();
  drag(cx, cy, cx + 20, cy - 120);
  const CustomLayoutConfig stored = stored_record();
  const std::string first = dialog->modal().path();
  dialog->close_button().call({"invoke"});
  EXPECT_FALSE(interp.call({"winfo", "exists", first}).as_bool());
  EXPECT_EQ(grab_current(), "");
  EXPECT_EQ(stored_record(), stored) << "closing stores nothing";

  open();
  EXPECT_NE(dialog->modal().path(), first);
  EXPECT_TRUE(selected(dialog->enabled_checkbutton()));
  EXPECT_FALSE(selected(dialog->show_checkbuttons()[2]));
  EXPECT_TRUE(selected(dialog->show_checkbuttons()[3]));
  EXPECT_EQ(margin_label(dialog->bottom_margin()), "222");
  EXPECT_DOUBLE_EQ(marker_rect()[0], stored["generated_by_x"].get<int>() * SCALE);
  EXPECT_DOUBLE_EQ(marker_rect()[1], stored["generated_by_y"].get<int>() * SCALE);
  EXPECT_EQ(stored_record(), stored);
}

TEST_F(CustomLayoutDialogTest, WithoutAFontTheErrorIsShownAndNoWindowHoldsTheGrab) {
  // The font candidates are empty for this block, so opening fails and returns null: one error
  // parented to the opener, no new child window, no grab and nothing stored.
  const platform::fonts::ScopedFontCandidates no_fonts({});
  const Strings before = interp.call({"winfo", "children", "."}).strings();
  EXPECT_FALSE(CustomLayoutDialog::open(opener));
  const std::vector<testing::DialogCall> errors = dialogs->calls_of("error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].title, "Custom Invoice Layout");
  EXPECT_NE(errors[0].message.find("No Bengali-capable font found"), std::string::npos) << errors[0].message;
  EXPECT_EQ(errors[0].parent, opener.path());
  // Pumping events first lets any deferred window or grab appear before the checks.
  testing::pump_for(std::chrono::milliseconds(100));
  EXPECT_EQ(interp.call({"winfo", "children", "."}).strings(), before);
  EXPECT_EQ(grab_current(), "");
  EXPECT_FALSE(database::get_config(custom_layout::CONFIG_KEY));
}

TEST_F(CustomLayoutDialogTest, TheDemoInvoiceIsSavedWithTheLetterheadOnThePage) {
  database::set_config("shop_name", "Rahim Customs & Freight");
  open();
  // A full-page white image with a 60-row blue band along the top, uploaded and switched on so the
  // demo uses it.
  raster::Image head(1240, 1754, raster::PixelFormat::Rgb, raster::Color{255, 255, 255, 255});
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 1240; ++x) head.set_pixel(x, y, raster::Color{30, 90, 200, 255});
  }
  upload(write_png(data_dir() / "head.png", head));
  dialog->enabled_checkbutton().call({"invoke"});

  dialog->demo_button().call({"invoke"});
  const fs::path pdf = data_dir() / "documents" / "DEMO-0001.pdf";
  const std::vector<testing::DialogCall> infos = dialogs->calls_of("info");
  ASSERT_EQ(infos.size(), 1u) << (dialogs->calls_of("error").empty() ? "" : dialogs->calls_of("error")[0].message);
  EXPECT_EQ(infos[0].title, "Demo generated");
  EXPECT_EQ(infos[0].message, "Demo invoice saved:\n" + pdf.string());
  EXPECT_EQ(infos[0].parent, dialog->modal().path());
  ASSERT_TRUE(fs::exists(pdf));
  // The demo PDF is opened in the viewer stub and no job reaches the spooler.
  EXPECT_EQ(viewer.wait_for(1), Strings{pdf.string()});
  EXPECT_TRUE(spooler.jobs.empty());

  const fs::path page = data_dir() / "page";
  // pdftoppm renders page 1 at 150 dpi into page.png; row 20 is sampled every 10 pixels, and a
  // sample within 6 of the blue in each channel counts as band.
  ASSERT_EQ(testing::run_command({"pdftoppm", "-r", "150", "-png", "-singlefile", "-f", "1", "-l", "1", pdf.string(),
                                  page.string()})
                .exit_code,
            0);
  const std::optional<raster::Image> shown = printing::decode_image_file(page.string() + ".png");
  ASSERT_TRUE(shown);
  int letterhead_pixels = 0;
  for (int x = 0; x < shown->width(); x += 10) {
    const raster::Color pixel = shown->pixel(x, 20);
    if (std::abs(pixel.r - 30) < 6 && std::abs(pixel.g - 90) < 6 && std::abs(pixel.b - 200) < 6) ++letterhead_pixels;
  }
  EXPECT_GT(letterhead_pixels, 100) << "the letterhead's band runs across the top of the page";

  // Switched off, the demo is the standard invoice: the band is gone; the file is replaced.
  dialog->enabled_checkbutton().call({"invoke"});
  dialog->demo_button().call({"invoke"});
  ASSERT_EQ(dialogs->calls_of("info").size(), 2u);
  ASSERT_EQ(testing::run_command({"pdftoppm", "-r", "150", "-png", "-singlefile", "-f", "1", "-l", "1", pdf.string(),
                                  page.string()})
                .exit_code,
            0);
  const std::optional<raster::Image> plain = printing::decode_image_file(page.string() + ".png");
  ASSERT_TRUE(plain);
  const raster::Color corner = plain->pixel(600, 20);
  EXPECT_EQ(corner, (raster::Color{255, 255, 255, 255}));
}

TEST_F(CustomLayoutDialogTest, ADemoThatCannotPrintSaysWhy) {
  open();
  // With printing support missing, the demo fails with PRINTING_SUPPORT_MISSING and no PDF is
  // written.
  spooler.support = false;
  dialog->demo_button().call({"invoke"});
  const std::vector<testing::DialogCall> errors = dialogs->calls_of("error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].title, "Failed to generate demo");
  EXPECT_EQ(errors[0].message, printing::PRINTING_SUPPORT_MISSING);
  EXPECT_EQ(errors[0].parent, dialog->modal().path());
  EXPECT_FALSE(fs::exists(data_dir() / "documents" / "DEMO-0001.pdf"));

  // A font gone after the editor opened: the print's own error, in the same box.
  spooler.support = true;
  {
    // Removing the fonts after the editor opened makes the demo fail with the print's own font
    // error, and the editor still holds the grab.
    const platform::fonts::ScopedFontCandidates no_fonts({});
    dialog->demo_button().call({"invoke"});
  }
  ASSERT_EQ(dialogs->calls_of("error").size(), 2u);
  EXPECT_EQ(dialogs->calls_of("error")[1].title, "Failed to generate demo");
  EXPECT_NE(dialogs->calls_of("error")[1].message.find("No Bengali-capable font found"), std::string::npos);
  EXPECT_EQ(grab_current(), dialog->modal().path());
}

TEST_F(CustomLayoutDialogTest, TheDemoRequestUsesTheSampleTextsAndThisComputersBranding) {
  printing::set_configured_theme_color("#336699");
  printing::set_configured_contact_placement("footer");
  CustomLayoutConfig layout = custom_layout::default_layout();
  layout["enabled"] = true;
  database::set_config("shop_name", "Rahim Customs & Freight");
  // The request takes its texts from fixed samples, not the stored shop name, takes theme colour
  // and contact placement from the print settings, and passes the layout through unchanged.
  printing::InvoicePrintRequest request = custom_layout_dialog::demo_invoice_request(layout);
  EXPECT_EQ(request.shop_name, "Your Company Name Ltd.");
  EXPECT_EQ(request.invoice_no, "DEMO-0001");
  EXPECT_EQ(request.printer_name, "Microsoft Print to PDF");
  ASSERT_EQ(request.items.size(), 3u);
  EXPECT_EQ(request.items[1].particular, "Customs Clearance");
  EXPECT_EQ(request.amount, 7500);
  EXPECT_EQ(request.due_amount, 2500);
  // The sample mobile number is 11 characters long, and the company phone uses the same value.
  EXPECT_EQ(request.customer_mobile->size(), 11u);
  EXPECT_EQ(request.company_phone, request.customer_mobile);
  EXPECT_EQ(request.bank_details, "Demo Bank\nA/C: 0000000000\nBranch: Demo Branch");
  EXPECT_FALSE(request.payments);
  EXPECT_EQ(request.theme_color, "#336699");
  EXPECT_EQ(request.contact_placement, "footer");
  EXPECT_FALSE(request.logo_path);
  EXPECT_EQ(request.custom_layout, layout);
}

}  // namespace
}  // namespace ostrac

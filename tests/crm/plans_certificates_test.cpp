// Plans and medical certificates end to end through the crm command: input
// rules, the stored rules text, the list order, deleting a plan that was
// sold, and which certificate is a member's latest.
#include "crm/members/certificates.h"
#include "crm/plans/plans.h"
#include "crm/subscriptions/list.h"
#include "crm/time.h"
#include "members_fixture.h"

namespace vt::test::crm {
namespace {

// Builds the four keys that the plan tests share. It leaves out "entries" and "active", so a test
// that cares about either adds it to the result. The values are not checked here, which lets the
// same helper build refused inputs too.
json plan_input(const char* name, std::int64_t price, std::int64_t n, const char* unit) {
    return {{"name", name}, {"priceCents", price}, {"durationN", n}, {"durationUnit", unit}};
}

// Sends one table of inputs through crm_plan_create and compares the exact refusal text, then
// counts the stored rows to show that the refused inputs left nothing behind.
TEST_F(MembersArea, PlanInputRules) {
    struct Case {
        json input;
        const char* refused;  // nullptr: accepted
    };
    // Takes the input by value, so base stays as it was and a row differs from it in one key.
    auto with = [](json in, const char* key, json v) {
        in[key] = std::move(v);
        return in;
    };
    const json base = plan_input("Mensile", 5000, 1, "month");
    // Where an input breaks several rules, the expected message fixes which check comes first. The
    // second row has a blank name, a negative price, a zero length and an unknown unit, and the
    // name is reported. Zero weeks is refused for the unit, not the length, since the limits
    // depend on the unit: 3660 for days, 120 for months. Units must match in lower case. The
    // limits are tested on both sides, as with 3660 and 3661, and a null "entries" counts as none
    // given.
    const Case cases[] = {
        {plan_input("   ", 5000, 1, "month"), "il nome del piano e' obbligatorio"},
        {plan_input("   ", -1, 0, "week"), "il nome del piano e' obbligatorio"},
        {plan_input("M", -1, 1, "month"), "il prezzo non puo' essere negativo"},
        {plan_input("M", 0, 1, "Day"), "unita' di durata sconosciuta: Day"},
        {plan_input("M", 0, 1, "MONTH"), "unita' di durata sconosciuta: MONTH"},
        {plan_input("M", 0, 0, "week"), "unita' di durata sconosciuta: week"},
        {plan_input("M", 0, 3660, "day"), nullptr},
        {plan_input("M", 0, 3661, "day"), "durata fuori dai limiti (1-3660)"},
        {plan_input("M", 0, 0, "day"), "durata fuori dai limiti (1-3660)"},
        {plan_input("M", 0, 120, "month"), nullptr},
        {plan_input("M", 0, 121, "month"), "durata fuori dai limiti (1-120)"},
        {plan_input("M", 0, 0, "month"), "durata fuori dai limiti (1-120)"},
        {with(base, "entries", 1), nullptr},
        {with(base, "entries", 999), nullptr},
        {with(base, "entries", 0), "ingressi fuori dai limiti (1-999)"},
        {with(base, "entries", 1000), "ingressi fuori dai limiti (1-999)"},
        {with(base, "entries", nullptr), nullptr},
    };
    for (const auto& k : cases) {
        auto r = run("crm_plan_create", {{"input", k.input}});
        if (!k.refused) {
            EXPECT_TRUE(r) << k.input.dump() << (r ? "" : r.error().message);
        } else {
            // Stops the test if the input was accepted, because the next line reads the error,
            // which exists just on a refusal.
            ASSERT_FALSE(r) << k.input.dump();
            EXPECT_EQ(r.error(), (AppError{"crm/invalid-input", k.refused})) << k.input.dump();
        }
    }
    // The five accepted rows are 3660 days, 120 months, and entries of 1, 999 and null. A new
    // accepted row in the table must raise this number.
    EXPECT_EQ(count("plans"), 5);
    // Decoding: a price with a fraction, or as text, or active null.
    for (json bad : {with(base, "priceCents", 1500.0), with(base, "priceCents", "1500"), with(base, "active", nullptr)})
        EXPECT_EQ(fails("crm_plan_create", {{"input", bad}}).code, "crm/invalid-input") << bad.dump();
}

// Follows the entries limit from the input key into the rules object and its stored text, then
// through updates of rows whose text was written by hand. The ids 1 and 2 rely on the plans table
// being empty at the start.
TEST_F(MembersArea, PlanRulesTextAndAnswer) {
    json made = ok("crm_plan_create", {{"input", {{"name", "  Dieci ingressi "},
                                                  {"priceCents", 8000},
                                                  {"durationN", 3},
                                                  {"durationUnit", "month"},
                                                  {"entries", 10}}}});
    // The name comes back trimmed, the entries limit moves inside "rules" instead of standing as
    // its own key, and "active" is true when the input does not give it.
    EXPECT_EQ(made, (json{{"id", 1},
                          {"name", "Dieci ingressi"},
                          {"priceCents", 8000},
                          {"durationN", 3},
                          {"durationUnit", "month"},
                          {"rules", {{"entries", 10}}},
                          {"active", true}}));
    EXPECT_EQ(one("SELECT rules FROM plans WHERE id = 1"), R"({"entries":10})");
    ok("crm_plan_create", {{"input", plan_input("Mensile", 5000, 1, "month")}});
    // A plan without a limit stores an empty object, not NULL.
    EXPECT_EQ(one("SELECT rules FROM plans WHERE id = 2"), "{}");

    // One update: the rules text in the row beforehand, the entries to send (null means the key is
    // left out) and the text expected afterwards.
    struct Case {
        const char* stored;
        json entries;
        const char* written;
    };
    // An update replaces or removes "entries" and keeps the other keys of a stored object. Text
    // that is an array or not JSON is dropped and a new object begun. The result is written with
    // sorted keys, nested ones included, so {"b":1,"a":2} under "z" comes back as {"a":2,"b":1}.
    const Case cases[] = {
        {R"({"entries":10,"note":"x"})", nullptr, R"({"note":"x"})"},
        {R"({"note":"x","entries":10})", 5, R"({"entries":5,"note":"x"})"},
        {R"([1,2])", nullptr, "{}"},
        {"not json", 7, R"({"entries":7})"},
        {R"({"z":{"b":1,"a":2}})", 3, R"({"entries":3,"z":{"a":2,"b":1}})"},
    };
    for (const auto& k : cases) {
        // Writes straight to the table, since these texts have to be there before the command
        // runs. The text is pasted between single quotes, so a new case must not contain one.
        sql(std::string("UPDATE plans SET rules = '") + k.stored + "' WHERE id = 1");
        json in = plan_input("Dieci", 8000, 3, "month");
        // Leaving the key out of an update removes the stored limit; it does not keep the old one.
        if (!k.entries.is_null()) in["entries"] = k.entries;
        ok("crm_plan_update", {{"id", 1}, {"input", in}});
        EXPECT_EQ(one("SELECT rules FROM plans WHERE id = 1"), k.written) << k.stored;
    }
    // A stored text that is not JSON reads as an empty object.
    sql("UPDATE plans SET rules = '{broken' WHERE id = 1");
    EXPECT_EQ(vt::crm::plan_get(conn(), 1)->rules, json::object());
    EXPECT_EQ(vt::crm::plan_entries(*vt::crm::plan_get(conn(), 1)), std::nullopt);

    // Input rules come before the lookup.
    EXPECT_EQ(fails("crm_plan_update", {{"id", 99}, {"input", plan_input("", 1, 1, "day")}}),
              (AppError{"crm/invalid-input", "il nome del piano e' obbligatorio"}));
    // The same absent id with a valid name now gets past the input rules and fails at the lookup.
    EXPECT_EQ(fails("crm_plan_update", {{"id", 99}, {"input", plan_input("X", 1, 1, "day")}}),
              (AppError{"crm/plan-not-found", "piano inesistente"}));
    EXPECT_EQ(fails("crm_plan_delete", {{"id", 99}}), (AppError{"crm/plan-not-found", "piano inesistente"}));
}

// Active plans come before inactive ones, then names are ordered without regard to case. "Annuale"
// is created first and would sort before "beta", but being inactive it comes last. "Alfa" and
// "alfa" tie on the name and come out with the lower id first.
TEST_F(MembersArea, PlanListOrder) {
    auto make = [&](const char* name, bool active) {
        json in = plan_input(name, 100, 1, "month");
        in["active"] = active;
        return ok("crm_plan_create", {{"input", in}})["id"].get<std::int64_t>();
    };
    const auto off = make("Annuale", false);
    const auto b = make("beta", true);
    const auto a1 = make("Alfa", true);
    const auto a2 = make("alfa", true);
    std::vector<std::int64_t> ids;
    // The list takes no notice of its arguments: null, an empty object, a number and a string must
    // give the same answer, not a decoding error.
    for (const json& args : {json(nullptr), json::object(), json(5), json("x")}) {
        ids.clear();
        for (const auto& p : ok("crm_plan_list", args)) ids.push_back(p["id"]);
        EXPECT_EQ(ids, (std::vector<std::int64_t>{a1, a2, b, off})) << args.dump();
    }
}

// With the plan row gone, the view still gives name, price, end date and entries, so a
// subscription must hold its own copy of the terms it was sold with. What it loses is the link to
// the plan.
TEST_F(MembersArea, DeletingASoldPlanKeepsItsSubscriptions) {
    const auto m = member();
    const auto p = plan(1, "month", 10, 4500);
    json sold = sell(m, p, "2024-03-01");
    EXPECT_EQ(sold["planId"], p);
    EXPECT_EQ(ok("crm_plan_delete", {{"id", p}}), json(nullptr));
    EXPECT_EQ(count("plans"), 0);
    auto view = vt::crm::reload_subscription_view(conn(), sold["id"], *vt::crm::parse_date_text("2024-03-10"));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->plan_id, std::nullopt);
    EXPECT_EQ(view->plan_name, "Piano");
    EXPECT_EQ(view->price_cents, 4500);
    // One month from 2024-03-01 ends the day before the same day of the next month, so the last
    // day is 2024-03-31.
    EXPECT_EQ(view->end_date, "2024-03-31");
    ASSERT_TRUE(view->entries);
    EXPECT_EQ(view->entries->total, 10);
}

TEST_F(MembersArea, CertificateRecordingRules) {
    const auto m = member();
    struct Case {
        json args;
        AppError expected;
    };
    // The first row is wrong in member, kind and date and reports the member; the second is wrong
    // in kind and date and reports the kind. The kind must match exactly, so a capital letter or a
    // trailing space is refused, and the date needs two-digit months and days. The last two rows
    // fail while the arguments are decoded, before these rules apply.
    const Case cases[] = {
        {{{"memberId", 99}, {"input", {{"kind", "x"}, {"expiresOn", "x"}}}}, {"crm/member-not-found", "iscritto inesistente"}},
        {{{"memberId", m}, {"input", {{"kind", "Agonistico"}, {"expiresOn", "x"}}}},
         {"crm/invalid-input", "tipo di certificato sconosciuto: Agonistico"}},
        {{{"memberId", m}, {"input", {{"kind", "agonistico "}, {"expiresOn", "2025-01-01"}}}},
         {"crm/invalid-input", "tipo di certificato sconosciuto: agonistico "}},
        {{{"memberId", m}, {"input", {{"kind", "agonistico"}, {"expiresOn", "2025-2-1"}}}},
         {"crm/invalid-date", "data non valida in expiresOn: \u00AB2025-2-1\u00BB"}},
        {{{"memberId", m}, {"input", json::array({"agonistico"})}},
         {"crm/invalid-input", "argomenti non validi: invalid length 1, expected struct CertificateInput with 2 elements"}},
        {{{"input", {{"kind", "agonistico"}, {"expiresOn", "2025-01-01"}}}},
         {"crm/invalid-input", "argomenti non validi: missing field `memberId`"}},
    };
    for (const auto& k : cases) EXPECT_EQ(fails("crm_certificate_add", k.args), k.expected) << k.args.dump();
    EXPECT_EQ(count("medical_certificates"), 0);

    // A past date is accepted, and so is an archived member.
    sql("UPDATE members SET archived_at = '2024-01-01T00:00:00Z'");
    // Uses the array form of the input, where position decides the field: kind first, then expiry.
    json c = ok("crm_certificate_add", {{"memberId", m}, {"input", json::array({"non_agonistico", "2023-03-10"})}});
    EXPECT_EQ(c, (json{{"id", 1}, {"memberId", m}, {"kind", "non_agonistico"}, {"expiresOn", "2023-03-10"}, {"createdAt", kNow}}));
    // Comparing JSON values says nothing about layout, so the text is compared as well; it also
    // spells out the fixture's clock value.
    EXPECT_EQ(c.dump(), R"({"createdAt":"2024-03-10T09:30:00Z","expiresOn":"2023-03-10","id":1,"kind":"non_agonistico","memberId":1})");
}

// Checks two readers against each other: the one that loads the latest certificates of the members
// in one go and the one that asks for a single member. They must pick the same row.
TEST_F(MembersArea, TheLatestCertificate) {
    const auto anna = member("Anna", "Rossi");
    const auto luca = member("Luca", "Bianchi");
    // The third member made, so id 3 in the loop below is Eva.
    member("Eva", "Verdi");  // none
    auto add = [&](std::int64_t m, const char* expires) {
        return ok("crm_certificate_add", {{"memberId", m}, {"input", {{"kind", "agonistico"}, {"expiresOn", expires}}}})["id"]
            .get<std::int64_t>();
    };
    add(anna, "2024-06-30");
    const auto same_later = add(anna, "2024-06-30");  // same expiry, recorded later: the latest
    add(anna, "2024-01-31");                          // earlier expiry: not the latest
    const auto luca_cert = add(luca, "2024-03-10");

    auto all = vt::crm::load_all_certificates(conn());
    ASSERT_TRUE(all);
    // The map holds Anna and Luca; a member without certificates has no entry.
    EXPECT_EQ(all->size(), 2u);
    // Id 3 has no certificate and id 99 is no member. For both, the single lookup succeeds with an
    // empty value instead of failing.
    for (std::int64_t m : {anna, luca, std::int64_t{3}, std::int64_t{99}}) {
        auto latest = vt::crm::latest_certificate(conn(), m);
        ASSERT_TRUE(latest);
        auto it = all->find(m);
        EXPECT_EQ(*latest, it == all->end() ? std::nullopt : std::optional(it->second)) << m;
    }
    EXPECT_EQ(all->at(anna).id, same_later);
    EXPECT_EQ(all->at(luca).id, luca_cert);

    // Valid up to and including its expiry day.
    const auto latest_luca = *vt::crm::latest_certificate(conn(), luca);
    EXPECT_TRUE(vt::crm::certificate_valid_on(latest_luca, *vt::crm::parse_date_text("2024-03-10")));
    EXPECT_FALSE(vt::crm::certificate_valid_on(latest_luca, *vt::crm::parse_date_text("2024-03-11")));
    // Having no certificate counts as not valid.
    EXPECT_FALSE(vt::crm::certificate_valid_on(std::nullopt, 0));

    // Deleting the latest brings back the previous one; twice is not found.
    EXPECT_EQ(ok("crm_certificate_delete", {{"id", same_later}}), json(nullptr));
    // Anna's remaining rows are id 1, expiring 2024-06-30, and id 3, expiring 2024-01-31. Id 1
    // wins although it was recorded earlier, so expiry is compared first and recording order just
    // breaks ties.
    EXPECT_EQ(vt::crm::latest_certificate(conn(), anna)->value().id, 1);
    EXPECT_EQ(fails("crm_certificate_delete", {{"id", same_later}}),
              (AppError{"crm/certificate-not-found", "certificato inesistente"}));
}

}  // namespace
}  // namespace vt::test::crm

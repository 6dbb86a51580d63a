// The records of minds and their content: JSON mapping with unknown members
// kept, type checks, the merge rule, the mind input's form parts, the mind
// token's claims, area rules and the sharing presets.
#include <gtest/gtest.h>

#include <functional>

#include "corvexa/model/encoding/base64url.h"
#include "corvexa/model/records/area.h"
#include "corvexa/model/records/area_graph.h"
#include "corvexa/model/records/collaboration.h"
#include "corvexa/model/records/enrichment_resource.h"
#include "corvexa/model/records/knowledge_base.h"
#include "corvexa/model/records/knowledge_base_compact.h"
#include "corvexa/model/records/knowledge_base_icon_lib.h"
#include "corvexa/model/records/knowledge_base_input.h"
#include "corvexa/model/records/knowledge_base_token.h"
#include "corvexa/model/records/merge.h"
#include "corvexa/model/records/node.h"
#include "corvexa/model/records/relation.h"
#include "corvexa/model/records/resource.h"
#include "corvexa/model/records/resource_input.h"

namespace corvexa {
namespace {

// Parses a literal used by a test. Text that does not parse is reported here together with the
// text, and a null document is returned so that the calling test can go on to its own checks.
json::Document parse(const std::string& text) {
  auto r = json::parse(text);
  EXPECT_TRUE(r.isOk()) << text;
  // A RapidJSON document cannot be copied, so it is moved out of the result.
  return r.isOk() ? std::move(r.value()) : json::Document();
}

// A reader and writer pair by record name, through JSON text.
struct Codec {
  // Used only in failure messages, to tell which record a table row was about.
  const char* name;
  // Reads the value into a record and writes that record to the string. If the read fails, the
  // string is left as it was and the reader's status is returned.
  std::function<Status(const json::Value&, std::string&)> roundTrip;
};

// Hides the record type behind std::function, so that one table can hold rows for different
// records. The writer has to accept what the reader yields, so a pair that does not belong
// together normally fails to compile.
template <typename Read, typename Write>
Codec codec(const char* name, Read read, Write write) {
  return {name, [read, write](const json::Value& v, std::string& out) {
            auto r = read(v);
            if (!r.isOk()) return r.status();
            json::Writer w;
            write(w, r.value());
            out = w.str();
            return Status::ok();
          }};
}

// The case tables below hold references to these constants, so they live at namespace scope and
// outlast every table.
const Codec kKnowledgeBase = codec("IKnowledgeBase", knowledgeBaseFromJson, writeKnowledgeBase);
const Codec kCompact =
    codec("IKnowledgeBaseCompact", knowledgeBaseCompactFromJson, writeKnowledgeBaseCompact);
const Codec kCollaboration = codec("ICollaboration", collaborationFromJson, writeCollaboration);
const Codec kInvite =
    codec("ICollaborationInvite", collaborationInviteFromJson, writeCollaborationInvite);
const Codec kArea = codec("IArea", areaFromJson, writeArea);
const Codec kMapping = codec("IAreaMapping", areaMappingFromJson, writeAreaMapping);
const Codec kActivity = codec("AreaActivityResponse", areaActivityFromJson, writeAreaActivity);
const Codec kGraph = codec("IAreaGraph", areaGraphFromJson, writeAreaGraph);
const Codec kNode = codec("INode", nodeFromJson, writeNode);
const Codec kRelation = codec("IRelation", relationFromJson, writeRelation);
const Codec kResource = codec("IResource", resourceFromJson, writeResource);
const Codec kResourceInput = codec("IResourceInput", resourceInputFromJson, writeResourceInput);
const Codec kEnrichment =
    codec("IEnrichmentResource", enrichmentResourceFromJson, writeEnrichmentResource);
const Codec kIconLib =
    codec("IKnowledgeBaseIconLib", knowledgeBaseIconLibFromJson, writeKnowledgeBaseIconLib);
const Codec kToken =
    codec("IKnowledgeBaseToken", knowledgeBaseTokenFromJson, writeKnowledgeBaseToken);
const Codec kPermission = codec("IKnowledgeBasePermission", knowledgeBasePermissionFromJson,
                                writeKnowledgeBasePermission);

// The members shared by the stored records, without braces so that they can be spliced into a
// larger object. Their order matters, because the round trip compares text. Both data and the null
// updatedByUser must be written back here, while a record read without them writes neither, as the
// defaults test shows.
constexpr const char* kCommon =
    R"("id":"r1","data":{"k":1},"createdByUser":"u1","createdAt":"2024-01-02T03:04:05.000Z","updatedByUser":null,"updatedAt":"2024-01-03T03:04:05.000Z","deleted":false)";

// The rest must be one or more members without braces; an empty rest would leave a comma before
// the closing brace, which is not JSON.
std::string withCommon(const std::string& rest) {
  return std::string("{") + kCommon + "," + rest + "}";
}

// Input and output are compared as text, so the order of members, the form of numbers and the
// unknown members all count. Unknown members are therefore placed after the known ones of their
// object, at any depth: "since" follows the four permission flags, "note" follows the permissions,
// and "color" ends the knowledge base.
TEST(MindRecords, WrittenBackWholeWithUnknownMembersKept) {
  struct Case {
    const Codec& codec;
    std::string text;
  } cases
      [] =
          {
              {kKnowledgeBase,
               withCommon(
                   R"("name":"Mind","description":"d","thumbnail":"","public":true,"collaborators":[{"userId":"u2","permissions":{"view":true,"modify":false,"remove":false,"expand":false,"since":1},"note":"x"}],"color":"teal")")},
              {kCompact,
               withCommon(
                   R"("name":"M","description":"","thumbnail":"t","public":false,"collaborators":[],"nodes":[{"id":"n1","createdByUser":"","createdAt":"","updatedAt":"","deleted":false,"name":"N","description":"","type":"Note","icon":null,"thumbnail":null,"suggestion":false,"applied":false,"rejected":false,"x":[1]}],"areas":[],"relations":[],"stats":{"n":1})")},
              {kCollaboration,
               withCommon(
                   R"("knowledgeBaseId":"k1","invitationEmail":"b@x.io","permissions":{"view":true,"modify":true,"remove":true,"expand":true},"status":"joined")")},
              {kInvite,
               R"({"email":"b@x.io","permissions":{"view":true,"modify":false,"remove":false,"expand":false},"lang":"en"})"},
              {kArea,
               withCommon(
                   R"("name":"A","description":"","color":"blue","icon":"Acorn","iconRef":{"id":"Acorn","name":"Acorn","paths":[{"fill":"currentColor","path":"M0 0"}],"viewBox":"0 0 256 256","tags":[],"createdAt":"","updatedAt":""},"suggestion":true,"applied":true,"rejected":false,"nodeMappings":[{"id":"m1","areaId":"r1","nodeId":"n1","applied":true,"suggestion":false,"rejected":false,"data":{"appliedFrom":"vantrel"}}],"lastActivity":"2024-01-04T00:00:00.000Z","rank":2)")},
              {kMapping,
               R"({"id":"m1","areaId":"a1","nodeId":"n1","applied":false,"suggestion":true,"rejected":false,"score":0.5})"},
              {kActivity, R"({"id":"a1","lastActivity":"2024-01-04T00:00:00.000Z","count":3})"},
              {kGraph,
               R"({"nodes":[{"id":"uncategorized","name":"Uncategorized","nodeCount":3,"color":"gray","suggestion":false,"applied":false,"rejected":false,"icon":"Acorn","x":1}],"edges":[{"source":"a","target":"b","weight":2,"suggestion":true,"y":2}],"z":3})"},
              {kNode, withCommon(
                          R"("name":"N","description":"","contents":[{"type":"paragraph","children":[{"text":"hi"}]}],"type":"Resource","areaMappings":[],"color":"melon","icon":null,"thumbnail":"https://x/p.png","resource":{"id":"s1","createdByUser":"","createdAt":"","updatedAt":"","deleted":false,"nodeId":"r1","url":"https://x","type":"Link","linkPreviewData":{"title":"t","description":"d","image":"i","url":"u"},"mime":"text/html"},"suggestion":false,"applied":false,"rejected":false,"labels":[],"properties":{},"pinned":true)")},
              {kRelation,
               withCommon(
                   R"("sourceNodeId":"n1","targetNodeId":"n2","name":"mention","weight":1)")},
              {kResource,
               withCommon(
                   R"("nodeId":"n1","url":"https://x/f.pdf","type":"PDF","previewUrl":"https://x/p.png","enrichOnTheFly":false,"size":1024)")},
              {kResourceInput,
               R"({"name":"N","url":"https://x","enrichOnTheFly":true,"color":"teal","data":{"title":"T"}})"},
              {kEnrichment,
               R"({"requestUrl":"https://x","url":"https://x/","title":"T","favicons":[{"rel":"icon","href":"/f.ico","sizes":"16x16"}],"description":"D","jsonld":[{"@type":"Thing"}],"headings":[{"level":1,"text":"H"}],"imgTags":[{"alt":"","width":1,"height":1}],"og:title":"OG","twitter:card":"summary"})"},
              {kIconLib,
               R"({"id":"NoteDefault","name":"NoteDefault","paths":[{"fill":"none","path":"M1 1","id":"p1","weight":"light","stroke":"#000"}],"viewBox":"0 0 20 20","tags":["note"],"createdAt":"","updatedAt":"","custom":true})"},
              {kToken, R"({"kb_token":"a.b.c","expiresIn":3600})"},
              {kPermission, R"({"kbUuid":"k1","modify":true,"sub":"u1","iat":1,"exp":2})"},
          };
  for (const auto& c : cases) {
    auto doc = parse(c.text);
    std::string out;
    // The value passes through the record on its way, so whatever the record has no field for must
    // be carried along by the reader and writer. For the compact record that includes "stats" at
    // the top and "x" inside a node.
    Status s = c.codec.roundTrip(doc, out);
    // ASSERT_TRUE leaves the whole test, so rows after a failed read are not run. The text in out
    // would not have been set in that case.
    ASSERT_TRUE(s.isOk()) << c.codec.name << ": " << s.message();
    EXPECT_EQ(out, c.text) << c.codec.name;
  }
}

// Absent members do not all behave alike. An area without an icon is written with "icon":null, but
// without color, nodeMappings or lastActivity. A relation whose name is null is written with no
// name at all, so for that member null and absent come to the same.
TEST(MindRecords, AbsentMembersTakeTheirDefaults) {
  struct Case {
    const Codec& codec;
    const char* in;
    // The whole expected text, so that a member which should be left out shows up as a difference
    // just as a wrong default does.
    const char* out;
  } cases[] = {
      {kKnowledgeBase, R"({"id":"k1"})",
       R"({"id":"k1","createdByUser":"","createdAt":"","updatedAt":"","deleted":false,"name":"","description":"","thumbnail":"","public":false,"collaborators":[]})"},
      {kArea, R"({"id":"a1","name":"A"})",
       R"({"id":"a1","createdByUser":"","createdAt":"","updatedAt":"","deleted":false,"name":"A","description":"","icon":null,"suggestion":false,"applied":false,"rejected":false})"},
      {kRelation, R"({"sourceNodeId":"a","targetNodeId":"b","name":null})",
       R"({"id":"","createdByUser":"","createdAt":"","updatedAt":"","deleted":false,"sourceNodeId":"a","targetNodeId":"b"})"},
      {kInvite, R"({"email":"b@x.io"})",
       R"({"email":"b@x.io","permissions":{"view":false,"modify":false,"remove":false,"expand":false}})"},
  };
  for (const auto& c : cases) {
    auto doc = parse(c.in);
    std::string out;
    ASSERT_TRUE(c.codec.roundTrip(doc, out).isOk()) << c.codec.name;
    EXPECT_EQ(out, c.out) << c.codec.name;
  }
}

// The message names the member at fault, and a nested record puts the name of its parent in front.
// A number as userId inside the list gives "collaborators: userId must be a string", with no index
// of the list element. For an unknown word the message ends with the word itself, as in "color is
// not a colour: crimson".
TEST(MindRecords, WrongTypesAndUnknownVocabularyAreRefusedNamingTheMember) {
  struct Case {
    const Codec& codec;
    const char* text;
    // Compared exactly, so rewording a message in a reader means changing it here too. The
    // kb_token row has no such member at all: this one is required, and its absence gives the same
    // message as a wrong type.
    const char* message;
  } cases[] = {
      {kKnowledgeBase, R"({"public":"true"})", "public must be a boolean"},
      {kKnowledgeBase, R"({"collaborators":[{"userId":7}]})",
       "collaborators: userId must be a string"},
      {kKnowledgeBase, R"([])", "knowledge base must be an object"},
      {kCompact, R"({"nodes":[{"type":"Task"}]})", "nodes: type is not a node type: Task"},
      {kArea, R"({"color":"crimson"})", "color is not a colour: crimson"},
      {kArea, R"({"nodeMappings":{}})", "nodeMappings must be a list"},
      {kArea, R"({"applied":1})", "applied must be a boolean"},
      {kNode, R"({"resource":{"type":"Hologram"}})",
       "resource: type is not a resource type: Hologram"},
      {kNode, R"({"createdAt":0})", "createdAt must be a string"},
      {kGraph, R"({"nodes":[{"nodeCount":"3"}]})", "nodes: nodeCount must be a number"},
      {kToken, R"({"token":"a.b.c"})", "kb_token must be a string"},
      {kPermission, R"({"kbUuid":"k","modify":"yes"})", "modify must be a boolean"},
      {kIconLib, R"({"tags":["a",1]})", "tags must be a list of strings"},
      {kResourceInput, R"({"file":"f.png"})", "file must be an object"},
  };
  for (const auto& c : cases) {
    auto doc = parse(c.text);
    std::string out;
    Status s = c.codec.roundTrip(doc, out);
    // Both checks are EXPECT, so a row that goes wrong does not keep the following rows from
    // running.
    EXPECT_FALSE(s.isOk()) << c.codec.name << " " << c.text;
    EXPECT_EQ(s.message(), c.message) << c.codec.name << " " << c.text;
  }
}

// The merge goes one level into "resource" and replaces other members whole. In the first row the
// stored resource has id, url, type, previewUrl and data, and the partial has type and url. The
// result keeps the stored order and the three untouched members, with url "new" and type "Image",
// although the partial lists type first.
TEST(MergeRecord, APartialNeverRemovesAField) {
  struct Case {
    const char* name;
    const char* stored;
    const char* partial;
    const char* merged;
  } cases[] = {
      {"partial resource keeps the stored resource's other fields",
       R"({"id":"n1","name":"A","resource":{"id":"s1","url":"old","type":"Link","previewUrl":"p","data":{"title":"T"}},"x":1})",
       R"({"id":"n1","resource":{"type":"Image","url":"new"}})",
       R"({"id":"n1","name":"A","resource":{"id":"s1","url":"new","type":"Image","previewUrl":"p","data":{"title":"T"}},"x":1})"},
      {"payload wins and new members follow in its order",
       R"({"id":"k","name":"Old","public":false})", R"({"thumbnail":"t","name":"New","id":"k"})",
       R"({"id":"k","name":"New","public":false,"thumbnail":"t"})"},
      {"null is a value", R"({"id":"n","thumbnail":"p","icon":"Acorn"})", R"({"thumbnail":null})",
       R"({"id":"n","thumbnail":null,"icon":"Acorn"})"},
      {"other nested objects are replaced whole",
       R"({"data":{"a":1,"b":2},"iconRef":{"id":"x","paths":[]}})",
       R"({"data":{"a":3},"iconRef":{"id":"y"}})", R"({"data":{"a":3},"iconRef":{"id":"y"}})"},
      {"a resource's own nested objects are replaced whole",
       R"({"resource":{"data":{"a":1,"b":2}}})", R"({"resource":{"data":{"a":3}}})",
       R"({"resource":{"data":{"a":3}}})"},
      {"a stored resource that is not an object is replaced", R"({"resource":null})",
       R"({"resource":{"url":"u"}})", R"({"resource":{"url":"u"}})"},
      {"a resource set to null", R"({"resource":{"url":"u"}})", R"({"resource":null})",
       R"({"resource":null})"},
      {"lists are replaced", R"({"areaMappings":[{"id":"m1"},{"id":"m2"}]})",
       R"({"areaMappings":[]})", R"({"areaMappings":[]})"},
      {"stored is not a record", R"(null)", R"({"id":"a"})", R"({"id":"a"})"},
      {"partial is not a record", R"({"id":"a"})", R"(7)", R"({"id":"a"})"},
  };
  for (const auto& c : cases) {
    auto stored = parse(c.stored);
    auto partial = parse(c.partial);
    // Supplies the memory in which the merged value is built, so it has to stay alive for as long
    // as merged is read.
    json::Document out;
    // If only one side is an object, that side is the result: null merged with {"id":"a"} gives
    // {"id":"a"}, and {"id":"a"} merged with 7 stays as it was.
    json::Value merged = records::mergeRecord(stored, partial, out.GetAllocator());
    EXPECT_EQ(json::stringify(merged), c.merged) << c.name;
  }
}

TEST(MergeRecord, TheResultOwnsItsStrings) {
  json::Document out;
  // Declared outside the block, so that it is still there when both source documents have been
  // destroyed, and after out, whose allocator it uses.
  json::Value merged;
  {
    // RapidJSON keeps short strings inside the value itself, where a shallow copy would go
    // unnoticed. The long strings here and in the partial are stored outside their values, so they
    // show whether the characters were really copied.
    auto stored = parse(
        R"({"name":"a stored name long enough to be allocated","resource":{"url":"stored url"}})");
    auto partial =
        parse(R"({"resource":{"type":"a partial type long enough too"},"extra":"kept text"})");
    merged = records::mergeRecord(stored, partial, out.GetAllocator());
  }
  // This document is likely to take over memory that was just freed, so a merged string still
  // pointing there would be seen to change.
  auto again =
      parse(R"({"name":"overwrite the freed memory with other text","x":"yyyyyyyyyyyyyyyyyyyy"})");
  EXPECT_EQ(
      json::stringify(merged),
      R"({"name":"a stored name long enough to be allocated","resource":{"url":"stored url","type":"a partial type long enough too"},"extra":"kept text"})");
}

// The parts come out in a fixed order, not in that of the JSON: the second row has thumbnail first
// and gets it last, after id and public. Null counts as no value and gives no part, but an empty
// string is a value, so the empty thumbnail is sent. Unlike the records above, unknown members
// such as "other" are dropped.
TEST(KnowledgeBaseInput, OnlyFieldsWithAValueBecomeTextParts) {
  struct Case {
    const char* json;
    FormTextParts parts;
    // A file is not among the text parts, so its presence is checked on the input itself.
    bool hasFile;
  } cases[] = {
      {R"({"name":"New","description":"About","public":false})",
       {{"name", "New"}, {"description", "About"}, {"public", "false"}},
       false},
      {R"({"thumbnail":"","id":"k1","name":null,"public":"true"})",
       {{"id", "k1"}, {"public", "true"}, {"thumbnail", ""}},
       false},
      {R"({"id":"k1","file":{"blobRef":"b1","name":"p.png","type":"image/png"}})",
       {{"id", "k1"}},
       true},
      {R"({"id":"k1","file":null,"other":1})", {{"id", "k1"}}, false},
  };
  for (const auto& c : cases) {
    auto doc = parse(c.json);
    auto input = knowledgeBaseInputFromJson(doc);
    ASSERT_TRUE(input.isOk()) << c.json;
    EXPECT_EQ(knowledgeBaseInputTextParts(input.value()), c.parts) << c.json;
    EXPECT_EQ(input->file.has_value(), c.hasFile) << c.json;
    // Going back from parts to input and to parts again must change nothing. Only the parts are
    // compared, because the file of the third row cannot be recovered from text.
    auto back = knowledgeBaseInputFromTextParts(c.parts);
    ASSERT_TRUE(back.isOk());
    EXPECT_EQ(knowledgeBaseInputTextParts(back.value()), c.parts);
  }
  // The JSON names differ from the fields: "name" is read into fileName and "type" into
  // contentType.
  auto file = knowledgeBaseInputFromJson(
      parse(R"({"file":{"blobRef":"b1","name":"p.png","type":"image/png"}})"));
  EXPECT_EQ(file->file->blobRef, "b1");
  EXPECT_EQ(file->file->fileName, "p.png");
  EXPECT_EQ(file->file->contentType, "image/png");
}

// JSON may give public as a boolean or as the exact lower-case text, so the number 1 and "True"
// are both refused.
TEST(KnowledgeBaseInput, PublicIsOnlyTrueOrFalse) {
  for (const char* text : {R"({"public":"yes"})", R"({"public":1})", R"({"public":"True"})"}) {
    EXPECT_FALSE(knowledgeBaseInputFromJson(parse(text)).isOk()) << text;
  }
  // A form has only text, so the same two words are the only valid ones. An empty value is refused
  // here, although it is allowed for thumbnail.
  for (const char* value : {"yes", "1", "", "TRUE"}) {
    auto r = knowledgeBaseInputFromTextParts({{"name", "N"}, {"public", value}});
    EXPECT_FALSE(r.isOk()) << value;
    EXPECT_EQ(r.status().message(), "public must be true or false");
  }
  // A part with an unknown name, such as owner, is not an error. When a name is repeated the later
  // part counts, so name ends up as "B".
  auto ok = knowledgeBaseInputFromTextParts(
      {{"public", "true"}, {"owner", "u9"}, {"name", "A"}, {"name", "B"}});
  ASSERT_TRUE(ok.isOk());
  EXPECT_EQ(ok->isPublic, true);
  EXPECT_EQ(ok->name, "B");
}

TEST(KnowledgeBasePermission, ClaimsOfATokenWithTheOthersCarried) {
  // The third part is just the text "sig", so this also shows that the claims are read without
  // checking a signature.
  std::string token = base64UrlEncode(R"({"alg":"HS256"})") + "." +
                      base64UrlEncode(R"({"kbUuid":"k1","modify":true,"sub":"u1","exp":99})") +
                      ".sig";
  auto p = knowledgeBasePermissionFromToken(token);
  ASSERT_TRUE(p.isOk());
  EXPECT_EQ(p->kbUuid, "k1");
  EXPECT_TRUE(p->modify);
  json::Writer w;
  writeKnowledgeBasePermission(w, p.value());
  // The two claims with fields of their own are written first, then sub and exp as they came.
  EXPECT_EQ(w.str(), R"({"kbUuid":"k1","modify":true,"sub":"u1","exp":99})");
  // The first two have no dot and so no second part; "%%%" has characters that Base64url does not
  // use.
  for (const char* bad : {"false", "", "a.%%%.c", "a.bnVsbA.c"}) {
    EXPECT_FALSE(knowledgeBasePermissionFromToken(bad).isOk()) << bad;
  }
  // Without a modify claim the permission is still read, and it does not allow changes. The header
  // may be an empty object.
  auto readOnly = knowledgeBasePermissionFromToken(base64UrlEncode("{}") + "." +
                                                   base64UrlEncode(R"({"kbUuid":"k2"})") + ".s");
  ASSERT_TRUE(readOnly.isOk());
  EXPECT_FALSE(readOnly->modify);
}

// The limits include their end values: a name of 50 and a description of 255 characters pass,
// while 51 and 256 are refused. An icon is optional, but one that is given must be a known icon
// name.
TEST(AreaRules, NameAndDescriptionLimitsInCharactersAndIconNames) {
  struct Case {
    std::string name;
    std::string description;
    std::optional<std::string> icon;
    const char* error;  // empty: valid
  } cases[] = {
      {"Garden", "", std::nullopt, ""},
      {std::string(50, 'a'), std::string(255, 'd'), "Acorn", ""},
      {"", "", std::nullopt, "name must not be empty"},
      {std::string(51, 'a'), "", std::nullopt, "name is longer than 50 characters"},
      {"", "", std::nullopt, "name must not be empty"},
      {[] {
         std::string s;
         // These two bytes are one character in UTF-8, so the loop builds 50 characters in 100
         // bytes. A limit counted in bytes would refuse this name.
         for (int i = 0; i < 50; ++i) s += "\xC3\xA9";
         return s;
       }(),
       "", std::nullopt, ""},
      {"A", std::string(256, 'd'), std::nullopt, "description is longer than 255 characters"},
      {"A", "", "LightningDefault", "icon is not an icon name: LightningDefault"},
      {"A", "", "Prohibit", ""},
  };
  for (const auto& c : cases) {
    IArea area;
    area.name = c.name;
    area.description = c.description;
    area.icon = c.icon;
    // A valid area gives a status with an empty message, so one comparison serves both valid and
    // refused rows.
    EXPECT_EQ(validateArea(area).message(), c.error) << c.name;
  }
  // An area without a colour is shown in the accent colour; one that was set is returned as it is.
  IArea plain;
  EXPECT_EQ(areaColor(plain), Color::kAccent);
  plain.color = Color::kTeal;
  EXPECT_EQ(areaColor(plain), Color::kTeal);
}

// Absent flags count as false. A node is shown unless it is a suggestion, and a suggested node
// needs applied without rejected. An area needs applied without rejected in either case, so {} is
// a shown node but not a shown area. A pending area is a suggestion that is neither applied nor
// rejected.
TEST(AppliedRecords, NodesAndAreasShownOnlyWhenApplied) {
  struct Case {
    const char* record;
    bool node;     // isAppliedNode
    bool area;     // isAppliedArea
    bool pending;  // isPendingAreaSuggestion
  } cases[] = {
      {R"({})", true, false, false},
      {R"({"suggestion":false,"applied":false})", true, false, false},
      {R"({"suggestion":true})", false, false, true},
      {R"({"suggestion":true,"applied":true,"rejected":false})", true, true, false},
      {R"({"suggestion":true,"applied":true,"rejected":true})", false, false, false},
      {R"({"suggestion":true,"rejected":true})", false, false, false},
      {R"({"applied":true})", true, true, false},
  };
  for (const auto& c : cases) {
    // Each rule is asked twice, first on the raw JSON and then on the record read from it, and
    // both must agree. A rule changed for one form has to be changed for the other.
    auto v = parse(c.record);
    EXPECT_EQ(isAppliedNode(v), c.node) << c.record;
    EXPECT_EQ(isAppliedArea(v), c.area) << c.record;
    EXPECT_EQ(isPendingAreaSuggestion(v), c.pending) << c.record;
    auto node = nodeFromJson(v);
    auto area = areaFromJson(v);
    ASSERT_TRUE(node.isOk() && area.isOk());
    EXPECT_EQ(isAppliedNode(node.value()), c.node) << c.record;
    EXPECT_EQ(isAppliedArea(area.value()), c.area) << c.record;
    EXPECT_EQ(isPendingAreaSuggestion(area.value()), c.pending) << c.record;
  }
}

TEST(Sharing, PresetsLabelsAndMembershipKeys) {
  EXPECT_TRUE(isPresetPermissions(viewOnlyPermissions()));
  EXPECT_TRUE(isPresetPermissions(editPermissions()));
  EXPECT_STREQ(permissionLabel(viewOnlyPermissions()), "Can view");
  EXPECT_STREQ(permissionLabel(editPermissions()), "Can edit");
  // The two absent flags are read as false, so this set matches neither preset: the view preset
  // lacks modify, and the edit preset has all four. The label is still "Can edit", so a label
  // alone does not prove that the permissions are a preset.
  auto odd = collaborationPermissionsFromJson(parse(R"({"view":true,"modify":true})"));
  ASSERT_TRUE(odd.isOk());
  EXPECT_FALSE(isPresetPermissions(odd.value()));
  EXPECT_STREQ(permissionLabel(odd.value()), "Can edit");
  auto none = collaborationPermissionsFromJson(parse(R"({})"));
  EXPECT_FALSE(isPresetPermissions(none.value()));
  json::Writer w;
  writeCollaborationPermissions(w, editPermissions());
  EXPECT_EQ(w.str(), R"({"view":true,"modify":true,"remove":true,"expand":true})");
  // The key is the area id, a hyphen and the node id. Since "a-1" has a hyphen of its own, the key
  // is fit for comparing but not for splitting back into ids. The form that takes a JSON mapping
  // must build it the same way.
  EXPECT_EQ(areaMappingKey("a-1", "n1"), "a-1-n1");
  EXPECT_EQ(areaMappingKey(parse(R"({"areaId":"a","nodeId":"n"})")), "a-n");
  // The result is JSON text with the same shape as the data of the node mapping in the area round
  // trip above.
  EXPECT_EQ(appliedFromData("vantrel"), R"({"appliedFrom":"vantrel"})");
  // The id, name and colour are those of the node in the graph round trip above.
  auto graphNode = uncategorizedAreaNode(4);
  EXPECT_EQ(graphNode.id, "uncategorized");
  EXPECT_EQ(graphNode.name, "Uncategorized");
  EXPECT_EQ(graphNode.color, Color::kGray);
}

TEST(EnrichmentResource, OpenGraphKeysAreKeptAndRead) {
  // The number in "og:image" does not make the read fail, since this member is not checked for its
  // type. It is only when the value is asked for that a number gives nothing, just as an absent
  // key does. The plain title "T" does not stand in the way of "og:title".
  auto page = enrichmentResourceFromJson(parse(R"({"title":"T","og:title":"OG","og:image":7})"));
  ASSERT_TRUE(page.isOk());
  EXPECT_EQ(openGraphValue(page.value(), "og:title"), "OG");
  EXPECT_EQ(openGraphValue(page.value(), "og:image"), std::nullopt);
  EXPECT_EQ(openGraphValue(page.value(), "og:description"), std::nullopt);
}

}  // namespace
}  // namespace corvexa

/*
 * Answers whether a code point belongs to one of three fixed character lists. Each list is wrapped
 * in a CharacterSet: a sorted copy made the first time its function is called and kept in a
 * function-local static. Every later query is a binary search on that copy, so only the first call
 * pays for the sort.
 */
#include "common/frequent_characters.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace common {

namespace {

// Each list: about five hundred characters, which cover most of what people write; with the
// words file names are made of. Order and repetition do not matter: each list is sorted once.
constexpr std::u32string_view simplifiedHanzi =
    U"的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着去之过家学对可"
    U"她里后小么心多天而能好都然没日于起还发成事只作当想看文无开手十用主行方又如前所本见经头面公同三"
    U"已老从动两长知民样现分将外但身些与高意进把法此实回二理美点月明其种声全工己话儿者向情部正名定女"
    U"问力机给等几很业最间新什打便位因重被走电四第门相次东政海口使教西再平真听世气信北少关并内加化由"
    U"却代军产入先山五太水万市眼体别处总才场师书比住员九笑性通目华报立马命张活难神数件安表原车白应路"
    U"期叫死常提感金何更反合放做系计或司利受光王果亲界及今京务制解各任至清物台象记边共风战干接它许八"
    U"特觉望直服毛林题建南度统色字请交爱让认算论百吃义科怎元社术结六功指思非流每青管夫连远资队跟带花"
    U"快条院变联言权往展该领传近留红治决周保达办运武半候七必城父强步完革深区即求品士转量空甚众技轻程"
    U"告江语英基派满式李息写呢识极令黄德收脸钱党倒未持取设始版双历越史商千片容研像找友孩站广改议形委"
    U"早房音火际则首单据导影失拿网香似斯专石若兵弟谁校读志飞观争究包组造落视济喜离虽坐集编宝谈府拉黑"
    U"且随格尽剑讲布杀微怕母调局根曾准团段终乐切级克精哪官示冷域图频歌曲夹档案照录截屏幕软游戏补丁汉"
    U"简繁载备份置具类型课堂练习试答考复笔稿项源素材模板副桌压缩密码教册卷章节季号装启介绍库存储注临"
    U"盘视讯频道综艺剧漫画动画片头尾合集完整高清字幕国语粤配音中英双语简体繁体最终修订正式测评价格";

// Read only through isFrequentTraditionalHanzi.
constexpr std::u32string_view traditionalHanzi =
    U"的一是不了人我在有他這中大來上國個到說們為子和你地出道也時年得就那要下以生會自著去之過家學對可"
    U"她裡後小麼心多天而能好都然沒日於起還發成事只作當想看文無開手十用主行方又如前所本見經頭面公同三"
    U"已老從動兩長知民樣現分將外但身些與高意進把法此實回二理美點月明其種聲全工己話兒者向情部正名定女"
    U"問力機給等幾很業最間新什打便位因重被走電四第門相次東政海口使教西再平真聽世氣信北少關並內加化由"
    U"卻代軍產入先山五太水萬市眼體別處總才場師書比住員九笑性通目華報立馬命張活難神數件安表原車白應路"
    U"期叫死常提感金何更反合放做系計或司利受光王果親界及今京務制解各任至清物台臺象記邊共風戰幹接它許"
    U"八特覺望直服毛林題建南度統色字請交愛讓認算論百吃義科怎元社術結六功指思非流每青管夫連遠資隊跟帶"
    U"花快條院變聯言權往展該領傳近留紅治決周保達辦運武半候七必城父強步完革深區即求品士轉量空甚眾技輕"
    U"程告江語英基派滿式李息寫呢識極令黃德收臉錢黨倒未持取設始版雙歷越史商千片容研像找友孩站廣改議形"
    U"委早房音火際則首單據導影失拿網香似斯專石若兵弟誰校讀志飛觀爭究包組造落視濟喜離雖坐集編寶談府拉"
    U"黑且隨格盡劍講布殺微怕母調局根曾準團段終樂切級克精哪官示冷域圖頻歌曲夾檔案照錄截屏幕軟體遊戲補"
    U"丁漢簡繁載備份置具類型課堂練習試答考複筆稿專源素材範本模板副桌壓縮密碼教冊卷章節季號裝啟介紹庫存"
    U"儲註臨碟訊頻道綜藝劇漫畫動片頭尾合集完整高清字幕國語粵配音中英雙語簡體繁體最終修訂正式測評價格";

// Read only through isFrequentHangul.
constexpr std::u32string_view hangul =
    U"이가다는의에하고지기서사리로자도한시대을를정수인어나들아일전보스해제부우주구게상장비그요성만여신"
    U"마오라국경무방문면원드트소화조개공음연학생동없있것되었같알위세모물미바파발본분불산선설속손실심안"
    U"앞약양업영예외용운유은임입작재저적절점좋중진집차참책처천체초최출치카코크타터토통티판편평포표프피"
    U"필할함합항행향현형호홈확환활회후휴히간감강거건검결계과관광교권규근글금급긴김까께꼬날남내너널네년"
    U"노놀누뉴느니님단달담당더데독돌두둘뒤듣등디따때또뜻람래량러런레려력련령례록론료루류률르른름린림립"
    U"막많말맞매맥머먹메며명목못몸뭐므민밀박반받밤배백버번벌범법베변별병복봄북빠빨살삼새색석센셀송숙순"
    U"술쉬슬습승식십싸쓰씨악않애야언얼엄엇에엔역열온올와완왕울움웃워월육으응읽잘잠족존졸좀종준즈즉증직"
    U"질짜찾채철청총추축충취측친커컴케콘큰키탈태테텔투특팔패페폰풀플협혹효희사진문서자료음악영상동영상게임"
    U"설치파일폴더백업다운로드첨부바탕화면새폴더압축해제비밀번호강의교재시험문제정답과제보고서계약";

class CharacterSet {
public:
    // Copies the view into an owned string, because the constexpr list cannot be sorted in place.
    explicit CharacterSet(std::u32string_view characters) : sorted_(characters)
    {
        // binary_search needs ascending order. Repeated characters stay adjacent after sorting and
        // do not change the answer.
        std::sort(sorted_.begin(), sorted_.end());
    }
    bool contains(char32_t character) const { return std::binary_search(sorted_.begin(), sorted_.end(), character); }

private:
    // Ascending by code point, and never changed after construction.
    std::u32string sorted_;
};

}  // namespace

bool isFrequentSimplifiedHanzi(char32_t character)
{
    // Built once on the first call; C++ makes that initialization safe when calls come from
    // several threads.
    static const CharacterSet set(simplifiedHanzi);
    return set.contains(character);
}

bool isFrequentTraditionalHanzi(char32_t character)
{
    static const CharacterSet set(traditionalHanzi);
    return set.contains(character);
}

bool isFrequentHangul(char32_t character)
{
    static const CharacterSet set(hangul);
    return set.contains(character);
}

}  // namespace common
